/*
 * Checks the reading of package archives: what is refused for its names, entry types, size or
 * structure, and what unpacks, up to the limits and from common tools. Refusals are tables of
 * archive bytes and messages that expect_refused() runs, and it also sees that nothing stays
 * behind. The archives come from build_zip(), with false fields in an item or with bytes patched
 * afterwards. Patches count from the signature of a ZIP structure and so rely on its standard
 * layout.
 */
#include "base/text.h"
#include "installer_fixture.h"
#include "os/run_program.h"
#include "support/waiting.h"

namespace orvana {
namespace {

using namespace std::string_literals;
using testing::StartsWith;

const ZipItem kSkill = {"SKILL.md", skill_text("demo")};

// The sound skill comes first, so that a refusal is due to the other items and not to the lack of
// a skill.
std::string with_skill(std::vector<ZipItem> items) {
  items.insert(items.begin(), kSkill);
  return build_zip(items);
}

// Overwrites a field of the last structure with that signature.
std::string patched(std::string zip, std::string_view signature, size_t offset, size_t width,
                    uint64_t value) {
  // The signature must occur in the archive, because npos plus an offset wraps round to a small
  // position. The length stays the same, so the other offsets remain true.
  return zip.replace(zip.rfind(signature) + offset, width, little_endian(value, width));
}

// Names are the prefix of the item's, a number and the suffix.
std::vector<ZipItem> copies(size_t count, ZipItem item, const std::string& suffix = "") {
  std::vector<ZipItem> items(count, item);
  for (size_t i = 0; i < count; ++i) items[i].name += std::to_string(i) + suffix;
  return items;
}

// Three components of "a" give "a/a/a". The length is that of the names plus one slash fewer than
// there are components.
std::string nested_path(size_t components, const std::string& name) {
  return join(std::vector(components, name), "/");
}

class ZipTest : public InstallerFixture {
 protected:
  struct Refusal {
    std::string zip;
    std::string message;
  };

  // Cases are traced by index, as the archives are not readable. Afterwards the scratch directory
  // may hold the package and an empty staging directory, which also rules out a file written
  // outside of staging.
  void expect_refused(const std::vector<Refusal>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_THAT(message_of(prepare(cases[i].zip)), StartsWith(cases[i].message));
      EXPECT_THAT(tree("."),
                  testing::ElementsAre(testing::Key("package.zip"), testing::Key("staging")));
    }
  }

  Path contents(const PreparedInstall& package) {
    return Path("staging") / package.token / "contents";
  }
};

TEST_F(ZipTest, RefusesUnsafeNames) {
  std::vector<Refusal> cases;
  for (const std::string& name : {"../evil"s,
                                  "a/../../../../evil"s,
                                  (scratch / "evil").native(),
                                  "..\\evil"s,
                                  "a\\"s,
                                  "C:evil"s,
                                  "./a"s,
                                  "a//b"s,
                                  ""s,
                                  "/"s,
                                  "a//"s,
                                  "a."s,
                                  "a /b"s,
                                  "a\0b"s,
                                  "a\nb"s,
                                  "a\u0085"s,
                                  "a?"s,
                                  "con.txt"s,
                                  "a/Nul"s,
                                  "lpt1.tar.gz"s,
                                  "COM²"s,
                                  "conın$"s,
                                  std::string(256, 'a')}) {
    cases.push_back({with_skill({{name}}), "ZIP 含不安全或 Windows 保留的路径名称"});
  }
  expect_refused(cases);
}

TEST_F(ZipTest, RefusesPathsThatCollide) {
  // Folders count as well: "a/b" and "A/c" are different files, but their folders differ only in
  // case. A file and a folder of the same name collide in either order.
  const std::pair<const char*, const char*> pairs[] = {
      {"a", "a"},         {"a/", "a/"},       {"a/b", "A/c"},     {"Ä", "ä"},
      {"docs", "docs/x"}, {"docs/x", "docs"}, {"a/b/c", "a/B/d"}, {"a", "a/"}};
  std::vector<Refusal> cases;
  for (const auto& [first, second] : pairs) {
    cases.push_back(
        {with_skill({{first}, {second}}), "ZIP 包含重复、大小写冲突或文件/目录冲突路径"});
  }
  expect_refused(cases);
}

TEST_F(ZipTest, RefusesLinksSpecialFilesAndFalseContent) {
  const std::string special = "ZIP 含加密文件、符号链接或特殊文件";
  const std::string zeros(kMiB, '\0');
  // The modes are those of a symbolic link, of a pipe, and of a folder whose name lacks the slash.
  // Offset 1 points into the header of the first entry and 1 << 30 beyond the archive. False sizes
  // are tried in both directions: "abc" is said to have 4 bytes and then 2. A size of UINT32_MAX
  // refers to the ZIP64 field, which here has 2 bytes where 8 are needed.
  expect_refused({
      {with_skill({{"link", "/etc/passwd", 0120777}}), special},
      {with_skill({{"link/", "/etc", 0120777}, {"link/x"}}), special},
      {with_skill({{"pipe", "", 0010644}}), special},
      {with_skill({{"file", "", 0040755}}), special},
      {with_skill({{.name = "secret", .flags = 1}}), "ZIP 条目损坏: "},
      {with_skill({{.name = "a", .offset = 1}}), "ZIP 条目损坏: "},
      {with_skill({{.name = "a", .offset = 1 << 30}}), "ZIP 条目损坏: "},
      {with_skill({{.name = "a", .packed_size = 50}}), "ZIP 条目损坏: "},
      {with_skill({{.name = "a", .content = zeros, .size = 10}}), "ZIP 文件大小不匹配"},
      {with_skill({{.name = "a", .content = "abc", .size = 4}}), "ZIP 文件大小不匹配"},
      {with_skill({{.name = "a", .content = "abc", .method = 0, .size = 2}}), "ZIP 文件大小不匹配"},
      {with_skill({{.name = "a", .content = "abc", .crc = 1}}), "ZIP 解压失败: "},
      {with_skill({{.name = "a", .content = "abc", .method = 12}}), "ZIP 解压失败: "},
      {with_skill({{.name = "a", .content = "abc", .packed = "\xFF\xFF"}}), "ZIP 解压失败: "},
      {with_skill({{.name = "a", .content = zeros, .packed_size = 100}}), "ZIP 解压失败: "},
      {with_skill({{.name = "a", .size = UINT32_MAX, .extra = "\1\0\2\0ab"s}}), "无法读取 ZIP: "},
      {with_skill({{"\xFF"}}), "ZIP 文件名必须是 UTF-8"},
  });
}

TEST_F(ZipTest, RefusesBombs) {
  const ZipItem largest = {.name = "big", .content = std::string(kMaxSkillFileBytes, '\0')};
  // One empty file in a megabyte of empty blocks, and entries that all point at it.
  std::string padding;
  while (padding.size() < kMiB) padding += "\0\0\0\xFF\xFF"s;
  padding += "\3\0"s;
  auto sharing = copies(200, {.name = "a", .packed_size = padding.size(), .offset = 0});
  // Only the first item carries the padding. The records of the other 199 give its offset and
  // size, so each would cost a megabyte of reading although the archive holds it once.
  sharing[0].packed = padding;

  // Several cases go just past a limit. With the skill, 4,096 files make 4,097 entries. The 128
  // nested files bring 64 paths each, 8,192 in all, and SKILL.md is one more. Six names of 170
  // characters and five slashes make 1,025.
  expect_refused({
      {with_skill({{.name = "a", .size = kMaxSkillFileBytes + 1}}), "ZIP 单文件超过大小限制"},
      {with_skill(copies(8, largest)), "ZIP 解压总大小超出限制"},
      {build_zip(sharing), "ZIP 条目损坏: "},
      {with_skill(copies(4096, {"f"})), "ZIP 条目数超过限制或为空"},
      {with_skill(copies(128, {"d"}, "/" + nested_path(63, "a"))), "ZIP 路径数量超过限制"},
      {with_skill({{nested_path(65, "a")}}), "ZIP 路径过长或层级过深"},
      {with_skill({{nested_path(6, std::string(170, 'a'))}}), "ZIP 路径过长或层级过深"},
      {std::string(kMaxPackageBytes + 1, 'a'), "技能文件超过大小限制"},
  });
}

TEST_F(ZipTest, RefusesAStructureThatIsCutOrContradictsItself) {
  // The long name makes the directory 54 + 106 = 160 bytes. Three records of at least 46 bytes
  // would fit into that, four would not, so the counts 3 and 4 below meet different checks.
  const std::vector<ZipItem> items = {kSkill, {std::string(60, 'a')}};
  const std::string zip = build_zip(items);
  const std::string zip64 = build_zip(items, "", ZipEnd::kZip64);
  // The two counts of the end record lie side by side, at 8 and 10, and are written as one number:
  // 3 becomes 0x00030003. They agree with each other, so the refusal must come from comparing them
  // with the directory.
  const auto counting = [&](uint64_t n) { return patched(zip, "PK\5\6", 8, 4, n << 16 | n); };
  // The first archive is one byte shorter than the 22 of an end record. Text before the archive
  // shifts it by 7 bytes, so its offsets no longer fit. The count 0xFFFF announces a ZIP64 record,
  // which this archive lacks.
  expect_refused({
      {zip.substr(0, 21), "ZIP 文件截断"},
      {zip.substr(0, zip.size() - 1), "ZIP 缺少完整的中央目录"},
      {zip + "garbage", "ZIP 缺少完整的中央目录"},
      {"garbage" + zip, "ZIP 中央目录范围无效"},
      {build_zip({}), "ZIP 条目数超过限制或为空"},
      {counting(1), "ZIP 中央目录条目无效"},
      {counting(3), "ZIP 实际条目数不匹配"},
      {counting(4), "ZIP 中央目录范围无效"},
      {counting(0xFFFF), "ZIP64 缺少目录定位记录"},
      {patched(zip, "PK\5\6", 4, 2, 1), "不支持分卷 ZIP"},
      {patched(zip, "PK\5\6", 8, 2, 1), "ZIP 条目数不一致"},
      {patched(zip, "PK\1\2", 0, 1, 0), "ZIP 中央目录条目无效"},
      {patched(zip, "PK\1\2", 34, 2, 1), "不支持分卷 ZIP 条目"},
      {patched(zip, "PK\1\2", 30, 2, 1), "ZIP 中央目录条目截断"},
      {patched(zip64, "PK\6\7", 16, 4, 2), "不支持分卷 ZIP64"},
      {patched(zip64, "PK\6\7", 8, 8, UINT64_MAX), "ZIP64 偏移无效"},
      {patched(zip64, "PK\6\7", 8, 8, 0), "ZIP64 目录损坏"},
      {patched(zip64, "PK\6\6", 4, 8, UINT64_MAX), "ZIP64 目录长度无效"},
      {patched(zip64, "PK\6\6", 24, 8, 1), "ZIP64 条目数不一致"},
      {patched(zip64, "PK\6\6", 48, 8, UINT64_MAX), "ZIP 中央目录范围无效"},
  });
}

TEST_F(ZipTest, NoDamagedByteGivesOtherContentOrLeavesAnythingBehind) {
  // A ZIP64 field: the id 1, the length 8 and then the true size, which the UINT32_MAX in the
  // record refers to.
  const std::string wide = "\1\0\10\0"s + little_endian(kSkill.content.size(), 8);
  const std::string zip = build_zip(
      {{.name = "SKILL.md", .content = kSkill.content, .size = UINT32_MAX, .extra = wide}}, "",
      ZipEnd::kZip64);
  // The undamaged archive must pass first, or the refusals below would prove nothing.
  must(installer.discard(must(prepare(zip)).token));
  for (size_t i = 0; i < zip.size(); ++i) {
    // One value flips the lowest bit of the byte, the other all eight.
    for (const char flipped : {'\x01', '\xFF'}) {
      std::string damaged = zip;
      damaged[i] ^= flipped;
      // Damage may go unnoticed where it does not matter, such as in a timestamp. The package must
      // then have exactly the old name and content.
      if (const auto package = prepare(damaged)) {
        EXPECT_EQ(tree(contents(*package)), (Tree{{"SKILL.md", kSkill.content}})) << i;
        must(installer.discard(package->token));
      }
      ASSERT_EQ(tree("staging"), Tree()) << i;
    }
  }
}

TEST_F(ZipTest, UnpacksOwnerOnlyFilesUnderTheirCheckedNames) {
  // An extra field with a second name for the entry, as some ZIP programs write it. Its checksum
  // is that of the name "a" and its length, 1 + 4 + 7 = 12, is right, so a reader that honours it
  // would write to "../evil".
  const std::string other_name = "\x75\x70\x0C\0\1"s + little_endian(0xE8B7BE43, 4) + "../evil";
  // The file in bin comes before the entry of its folder, which must not count as a collision. The
  // name com10 is allowed, unlike com1. Entry "a" has no compressed bytes at all and becomes an
  // empty file. The comment holds the signature of an end record, so the reader has to tell it
  // from the real one.
  const auto package =
      must(prepare(build_zip({kSkill,
                              {"bin/run", "#!", 0106777},
                              {"bin/", "", 0040777},
                              {"com10/说明", "text", 0100666, 0},
                              {.name = "a", .packed = "", .extra = other_name}},
                             "a comment with PK\5\6 in it, and more than a record")));
  const Path root = contents(package);
  EXPECT_EQ(tree(root), (Tree{{"SKILL.md", kSkill.content},
                              {"a", ""},
                              {"bin", "/"},
                              {"bin/run", "#!"},
                              {"com10", "/"},
                              {"com10/说明", "text"}}));
  // Of the modes in the archive only the executable bit has an effect. Setuid, setgid and the
  // rights of others are dropped, which turns 0106777 into 0700 and 0100666 into 0600.
  for (const char* name : {"..", ".", "bin", "bin/run"}) {
    EXPECT_EQ(scratch.permissions(root / name), 0700) << name;
  }
  for (const char* name : {"SKILL.md", "com10/说明"}) {
    EXPECT_EQ(scratch.permissions(root / name), 0600) << name;
  }
}

TEST_F(ZipTest, APackageAtEveryLimitInstalls) {
  auto items = copies(7, {"big", std::string(kMaxSkillFileBytes, 'x')});
  // This file is shorter by the length of SKILL.md, so the total is exactly eight times the limit
  // of one file.
  items.push_back({"rest", std::string(kMaxSkillFileBytes - kSkill.content.size(), 'x')});
  items.push_back({nested_path(64, "a")});
  // Five names of 204 characters and four slashes make 1,024, the longest path allowed.
  items.push_back({nested_path(5, std::string(204, 'b'))});
  // These bring it to 4,096 entries and 8,192 paths.
  for (size_t i = 0; items.size() < 4095; ++i) {
    items.push_back({fmt::format("f{}{}", i, i < 4029 ? "/f" : "")});
  }
  const auto package = must(prepare(with_skill(items)));
  must(install(package));
  EXPECT_EQ(must(installer.list()).at(0).files.size(), 4096);
  must(installer.discard(package.token));
}

TEST_F(ZipTest, WhatZipAndPythonMakeInstalls) {
  scratch.write("demo/SKILL.md", kSkill.content);
  scratch.write("demo/bin/run.sh", std::string(200'000, '#'));
  scratch.write("demo/说明.txt", "");
  must(files.set_permissions(scratch / "demo/bin/run.sh", 0755));
  must(files.create_directory(scratch / "demo/empty", Access::kDefault));
  // The lowered limit makes Python write ZIP64 fields for small files too. Its output goes to a
  // pipe, where it cannot go back to fill in sizes, so they follow the data.
  scratch.write("streamed.py", R"(import pathlib, sys, zipfile
zipfile.ZIP64_LIMIT = 10
with zipfile.ZipFile(sys.stdout.buffer, "w", zipfile.ZIP_DEFLATED) as archive:
    for path in pathlib.Path("demo").rglob("*"):
        archive.write(path)
)");

  // The second command stores without compression and without a wrapping folder. The third forces
  // ZIP64, and the fourth writes to a pipe.
  for (const char* command :
       {"zip -qr made.zip demo", "cd demo && zip -qr0 ../made.zip .", "zip -qr -fz made.zip demo",
        "zip -qr - demo | cat >made.zip", "python3 -m zipfile -c made.zip demo",
        "python3 streamed.py | cat >made.zip"}) {
    SCOPED_TRACE(command);
    // The scratch path is passed as $0, so it needs no quoting inside the script.
    const std::string script = fmt::format("cd \"$0\" && rm -f made.zip && {}", command);
    const auto made = must(run_program(
        {.program = "sh", .arguments = {"-c", script, scratch.path()}}, {}, patiently()));
    ASSERT_EQ(made.errors, "");

    const auto installed = must(install(must(prepare(*scratch.read("made.zip")))));
    // The id is the same with and without the folder "demo" around the files.
    EXPECT_EQ(installed.candidate_id, sha256_hex("SKILL.md"));
    EXPECT_EQ(tree("skills/demo"), tree("demo"));
    EXPECT_EQ(scratch.permissions("skills/demo/bin/run.sh"), 0700);
    // The next command installs to the same place, which has to be free again.
    must(installer.uninstall(installed.id));
  }
}

TEST_F(ZipTest, OnlyModelScopeMayAppendItsEnvelope) {
  const auto footer = [](std::string_view members) {
    return fmt::format(R"({{"Code":200,"Data":null,"Success":true,"Message":"success",{}}} )",
                       members);
  };
  // The comment has the greatest length possible, so the end record lies as far from the end of
  // the file as it can, even before the envelope is added.
  const std::string zip = build_zip({kSkill}, std::string(0xFFFF, 'c'));
  // The request id is padded to 128 characters, the most that is accepted; 129 are refused below.
  const std::string sound = footer(fmt::format(R"("RequestId":"{:128}")", ""));
  const std::string message = "ZIP 缺少完整的中央目录";
  expect_refused({{zip + sound, message}});

  skill.identity.source = SkillSource::kModelScope;
  // The source is right now, so these fail by the envelope itself: an id that is empty or too
  // long, a further member, a second Code, an array, and an envelope padded to 4,097 bytes.
  expect_refused({{zip + footer(R"("RequestId":"")"), message},
                  {zip + footer(fmt::format(R"("RequestId":"{:129}")", "")), message},
                  {zip + footer(R"("RequestId":"r","More":1)"), message},
                  {zip + footer(R"("RequestId":"r","Code":500)"), message},
                  {zip + "[1,2,3,4,5]", message},
                  {build_zip({kSkill}) + fmt::format("{:4097}", sound), message}});
  // Padded to 4,096 bytes the envelope passes. The comment is not a revision, so none is reported.
  EXPECT_EQ(must(prepare(zip + fmt::format("{:4096}", sound))).skill.revision, std::nullopt);
}

TEST_F(ZipTest, AModelScopeArchiveMustBeOfThePromisedRevision) {
  const std::string revision(40, 'a');
  const std::string message = "魔搭 ZIP 的提交修订与请求不一致或缺失，已停止安装；原技能未改动";
  skill.identity.source = SkillSource::kModelScope;
  skill.revision = revision;
  // The revision is read from the archive comment. Without one, or with another than promised, the
  // package is refused.
  expect_refused(
      {{build_zip({kSkill}), message}, {build_zip({kSkill}, std::string(40, 'b')), message}});

  // The list holds copies, so assigning to skill.revision inside the loop does not change what
  // comes next. In the second round nothing is promised, and the revision found is taken over.
  for (const auto& promised : {skill.revision, std::optional<std::string>()}) {
    skill.revision = promised;
    // The comment is in capitals but matches the promised revision and is reported in small
    // letters.
    const MarketSkill found = must(prepare(build_zip({kSkill}, std::string(40, 'A')))).skill;
    EXPECT_EQ(found.revision, revision);
    EXPECT_EQ(found.download_params.at("revision"), revision);
  }
}

}  // namespace
}  // namespace orvana
