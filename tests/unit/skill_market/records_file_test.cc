/*
 * Checks how the installer writes its file of install records and what it makes of a file that was
 * altered. The fixture installs one skill when a test starts and keeps the text saved for it.
 * Tests then write variants of that text over the file and call the installer again. Where a
 * refusal must change nothing, the file tree is compared as well as the message.
 */
#include "installer_fixture.h"
#include "os/platform.h"

namespace orvana {
namespace {

using testing::StartsWith;

class RecordsFileTest : public InstallerFixture {
 protected:
  // The members are initialised in this order: the package is staged, installed, and then the file
  // which that wrote is read. The executable in a/b gives the record two directories and an
  // executable file, which the cases below need.
  const PreparedInstall package =
      stage({{"SKILL.md", skill_text("demo")}, {"a/b/run", "", 0100755}});
  const InstalledSkill installed = must(install(package));
  const std::string text = *scratch.read(kRecords);

  // The file, with some members of its record replaced. A null removes one.
  std::string changed(const Json& patch) const {
    // A merge patch goes into objects but replaces arrays whole. So a patch of files with "A"
    // keeps SKILL.md beside it, while a patch of directories with "a" leaves "a" alone in the
    // list.
    Json file = must(parse_json(text));
    file["records"][0].merge_patch(patch);
    return file.dump();
  }

  // The file, with a second record that differs so from the first.
  std::string doubled(const Json& patch) const {
    Json file = must(parse_json(changed(patch)));
    // The second record is the unchanged one, so whatever the patch leaves out is the same in
    // both.
    file["records"].push_back(must(parse_json(text))["records"][0]);
    return file.dump();
  }
};

TEST_F(RecordsFileTest, HoldsEachSkillFlatWithTheRestOfItsManifest) {
  // Ordered JSON keeps its members as they were inserted, so comparing the text also fixes their
  // order and the indent of two spaces.
  OrderedJson record = must(parse_ordered_json(to_json_text(installed)));
  record["directories"] = OrderedJson::array({"a", "a/b"});
  record["executable_files"] = {"a/b/run"};
  EXPECT_EQ(text, OrderedJson({{"version", 1}, {"records", {record}}}).dump(2));

  // A missing file_state is read as the state that the install gave, and an unknown member is
  // passed over.
  scratch.write(kRecords, changed({{"file_state", nullptr}, {"unknown", 1}}));
  EXPECT_EQ(to_json_text(must(installer.list()).at(0)), to_json_text(installed));
}

TEST_F(RecordsFileTest, AnEnumerationMayBeAnObjectWithNullOrEmptyContent) {
  // This sets the value outright. With changed(), a null inside the patch would remove the member
  // "present" instead of giving it null content.
  const auto with = [&](const char* pointer, const Json& value) {
    Json file = must(parse_json(text));
    file[Json::json_pointer(pointer)] = value;
    return file.dump();
  };
  const Json unit = Json::object();
  // The last form writes the identity as an array, with its members told apart by position.
  const std::pair<const char*, Json> forms[] = {
      {"/records/0/file_state", {{"present", nullptr}}},
      {"/records/0/file_state", {{"present", unit}}},
      {"/records/0/skill/identity/source", {{"skillhub", unit}}},
      {"/records/0/skill/identity", {{{"skillhub", unit}}, "demo", "acme"}},
  };
  for (const auto& [pointer, value] : forms) {
    scratch.write(kRecords, with(pointer, value));
    EXPECT_EQ(to_json_text(must(installer.list()).at(0)), to_json_text(installed)) << value;
  }
  // Content that is not empty is refused, here an object with one member.
  scratch.write(kRecords, with("/records/0/file_state", {{"present", {{"a", 1}}}}));
  EXPECT_THAT(message_of(installer.list()), StartsWith("安装记录已损坏: invalid type: map"));
}

TEST_F(RecordsFileTest, ADamagedFileIsNeitherTrustedNorOverwritten) {
  const std::string digest(64, 'a');
  const std::string unsafe = "ZIP 含不安全或 Windows 保留的路径名称";
  // Root and path change together and still agree, so a refusal is due to the root itself. With
  // "/elsewhere" both are sound, and what the two records share is their id.
  const auto place = [](const std::string& root) {
    return Json{{"install_root", root}, {"install_path", root + "/demo"}};
  };
  const std::string same_place = kPathsIgnoreCase ? "DEMO" : "demo";
  const std::pair<std::string, std::string> cases[] = {
      {"", "安装记录已损坏: "},
      {text.substr(0, text.size() / 2), "安装记录已损坏: "},
      {changed({{"directories", nullptr}}), "安装记录已损坏: missing field `directories`"},
      {R"({"version":2,"records":[]})", "不支持此安装记录版本"},
      {changed({{"name", ".."}}), unsafe},
      {changed({{"id", "A" + installed.id.substr(1)}}), "安装记录标识无效"},
      {changed({{"archive_sha256", std::string(64, 'A')}}), "安装记录缺少完整的内容校验信息"},
      {changed({{"files", {{"SKILL.md", nullptr}}}}), "安装记录缺少完整的内容校验信息"},
      {changed({{"install_path", "/etc"}}), "安装记录目录无效"},
      {changed(place("relative")), "安装记录目录无效"},
      {changed(place("/a/../b")), "安装记录目录无效"},
      {changed({{"files", {{"../outside", digest}}}}), unsafe},
      {changed({{"files", {{"A", digest}}}}), "ZIP 包含重复、大小写冲突或文件/目录冲突路径"},
      {changed({{"files", {{"x", "short"}}}}), "安装记录文件哈希无效"},
      {changed({{"directories", {"a"}}}), "安装记录目录清单不完整"},
      {changed({{"directories", {"a/b"}}}), "安装记录目录清单不完整"},
      {changed({{"executable_files", {"a"}}}), "安装记录可执行文件不在文件清单中"},
      {doubled(place("/elsewhere")), "安装记录包含重复标识或目录"},
      // Another skill in the same place, as the file system compares paths.
      {doubled({{"id", random_uuid()},
                {"name", same_place},
                {"install_path", installed.install_root + "/" + same_place}}),
       "安装记录包含重复标识或目录"},
  };
  // Listing, installing and uninstalling must all stop at the damaged file. The tree is taken
  // after the damage is written, so it shows that they changed neither the file nor a skill.
  for (const auto& [damaged, message] : cases) {
    scratch.write(kRecords, damaged);
    const Tree before = tree(".");
    EXPECT_THAT(message_of(installer.list()), StartsWith(message)) << damaged;
    EXPECT_THAT(message_of(install(package, "other")), StartsWith(message));
    EXPECT_THAT(message_of(installer.uninstall(installed.id)), StartsWith(message));
    EXPECT_EQ(tree("."), before);
  }
}

TEST_F(RecordsFileTest, IsNeverSavedLargerThanItCanBeRead) {
  // The description alone takes 16 MiB, and the rest of the record comes on top.
  skill.description = std::string(16 * kMiB, 'a');
  EXPECT_EQ(message_of(install(stage({{"SKILL.md", skill_text("large")}}))),
            "安装记录超过大小限制，未提交更改");
  EXPECT_EQ(scratch.read(kRecords), text);
  EXPECT_EQ(tree("skills/large"), Tree());
}

}  // namespace
}  // namespace orvana
