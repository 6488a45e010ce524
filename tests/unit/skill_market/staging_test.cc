/*
 * Checks how a ZIP becomes a staged package, which skills are found in it, and when the staged
 * files go away. Preparing gives a token and a list of candidates, and the token then serves to
 * read, install and discard. LocalPackageTest sends a ZIP as base64 through the local upload
 * instead. Its installer has moved into the market state, so those tests reach it through market.
 */
#include "base/encoding.h"
#include "installer_fixture.h"
#include "skill_market/local_package.h"
#include "support/environment.h"

namespace orvana {
namespace {

using testing::StartsWith;

using StagingTest = InstallerFixture;

const ZipItem kSkill = {"SKILL.md", skill_text("demo")};

TEST_F(StagingTest, EachSkillOfAPackageIsACandidateWithoutThoseInsideIt) {
  const std::string zip = build_zip({{"wrap/SKILL.md", skill_text("outer")},
                                     {"wrap/more/sub/SKILL.md", skill_text("inner")},
                                     {"wrap/more/sub/x/run", "x", 0100755},
                                     {"wrap/more/sub-extra", "kept"}});
  const auto package = must(prepare(zip));
  EXPECT_EQ(package.archive_sha256, sha256_hex(zip));
  ASSERT_EQ(package.candidates.size(), 2);
  // The candidates are ordered by id, which is a hash, and not by path.
  EXPECT_LT(package.candidates[0].id, package.candidates[1].id);

  // An id is the SHA-256 of the path of SKILL.md without the folder that wraps the whole package,
  // so "wrap/more/sub/SKILL.md" counts as "more/sub/SKILL.md".
  const std::string inner = sha256_hex("more/sub/SKILL.md");
  EXPECT_EQ(must(installer.read_candidate(package.token, inner)), skill_text("inner"));
  for (const std::string& id : {sha256_hex("SKILL.md"), inner}) {
    must(installer.install(package.token, id, scratch / "skills", {}));
  }
  // The inner skill is left out of the outer one, but "more/sub-extra" stays: it begins with the
  // same letters as "more/sub" without being inside it.
  EXPECT_EQ(tree("skills/outer"),
            (Tree{{"SKILL.md", skill_text("outer")}, {"more", "/"}, {"more/sub-extra", "kept"}}));
  EXPECT_EQ(tree("skills/inner"),
            (Tree{{"SKILL.md", skill_text("inner")}, {"x", "/"}, {"x/run", "x"}}));

  // A folder with a file beside it wraps nothing.
  EXPECT_EQ(stage({{"a/SKILL.md", kSkill.content}, {"b"}}).candidates.at(0).id,
            sha256_hex("a/SKILL.md"));
}

TEST_F(StagingTest, APackageWithoutSoundSkillsLeavesNothing) {
  std::vector<ZipItem> many;
  // One candidate more than the 128 allowed.
  while (many.size() < 129) {
    many.push_back({fmt::format("{}/SKILL.md", many.size()), kSkill.content});
  }
  // The name must match in full and in case, and a folder called SKILL.md is no skill. One bad
  // skill refuses the whole package, even beside a sound one. In the last case the body alone has
  // kMiB bytes and the frontmatter comes on top.
  const std::pair<std::vector<ZipItem>, std::string> cases[] = {
      {many, "ZIP 包含过多技能候选（最多 128 个）"},
      {{{"skill.md", kSkill.content}, {"MY-SKILL.md", kSkill.content}},
       "ZIP 内未找到有效的 SKILL.md"},
      {{{"SKILL.md/"}}, "ZIP 内未找到有效的 SKILL.md"},
      {{kSkill, {"z/SKILL.md", "text"}}, "SKILL.md 缺少 frontmatter"},
      {{{"SKILL.md", skill_text("demo", "\xFF")}}, "技能说明必须为 UTF-8 文本"},
      {{{"SKILL.md", skill_text("demo", std::string(kMiB, 'a'))}}, "技能文件超过大小限制"},
  };
  for (const auto& [items, message] : cases) {
    EXPECT_EQ(message_of(prepare(build_zip(items))), message);
    EXPECT_EQ(tree("staging"), Tree());
  }
}

TEST_F(StagingTest, ASkillHubPackageMustNotStateAnotherVersion) {
  // The skill of the fixture is used as it stands at the time of the call, so the assignments
  // below change what the next package is checked against.
  const auto with_meta = [&](const std::string& meta) {
    return message_of(prepare(build_zip({kSkill, {"_meta.json", meta}})));
  };
  // No version was asked for yet, so there is nothing to contradict.
  EXPECT_EQ(with_meta(R"({"version":"1.0.1"})"), "ok");
  skill.version = "1.0.0";
  EXPECT_EQ(with_meta(R"({"version":"1.0.1"})"),
            "SkillHub 版本元数据不一致：请求 1.0.0，安装包 _meta.json 标注 1.0.1");
  EXPECT_THAT(with_meta(std::string(100'000, '[')), StartsWith("SkillHub 官方版本元数据无效: "));
  // The same version passes, and so does metadata that states none: a blank one, a number, or no
  // object at all.
  for (const char* meta :
       {R"({"version":"1.0.0"})", R"({"version":" "})", R"({"version":2})", "[]"}) {
    EXPECT_EQ(with_meta(meta), "ok") << meta;
  }
  // For a local ZIP the file is not judged, even when it is broken JSON.
  skill.identity.source = SkillSource::kLocalZip;
  EXPECT_EQ(with_meta("{"), "ok");
}

TEST_F(StagingTest, OnlyADiscardEndsAPackage) {
  const auto package = stage({kSkill});
  // Installing leaves the staged package in place, so it can still be read and discarded
  // afterwards.
  must(install(package));
  EXPECT_EQ(message_of(installer.read_candidate(package.token, "../x")), "所选技能不在此安装包中");
  // A malformed token gets another message than one that is well formed but no longer known, as in
  // the last line.
  EXPECT_EQ(message_of(installer.discard("../" + package.token)), "准备令牌无效");
  must(installer.discard(package.token));
  EXPECT_EQ(tree("staging"), Tree());
  EXPECT_EQ(message_of(installer.discard(package.token)), "安装准备已过期，请重新预览安装包");
}

TEST_F(StagingTest, APackageThatChangedOnDiskIsNeitherUsedNorDeleted) {
  const auto package = stage({kSkill, {"run", "safe"}});
  const Path file = Path("staging") / package.token / "contents/run";
  // The new text is as long as the old one, four bytes, so a comparison of sizes would not notice
  // it.
  scratch.write(file, "evil");
  EXPECT_EQ(message_of(install(package)), "准备缓存内容发生变化，请重新预览安装包");
  EXPECT_EQ(message_of(installer.discard(package.token)), "目录已被修改，未删除任何内容");
  // With the old bytes back the discard succeeds, so the refusals did not use up the token.
  scratch.write(file, "safe");
  must(installer.discard(package.token));
}

class LocalPackageTest : public InstallerFixture {
 protected:
  // TMPDIR is a link to the real directory, so every upload here also has to cope with a temporary
  // path that leads through a link.
  LocalPackageTest() {
    must(files.create_directory(scratch / "tmp", Access::kDefault));
    std::filesystem::create_symlink("tmp", scratch / "tmp-link");
    environment.set("TMPDIR", scratch / "tmp-link");
  }

  Result<PreparedInstall> send(std::string_view name, std::string_view data) {
    return prepare_local_package(files, market, name, data);
  }

  const std::string data = base64_encode(build_zip({kSkill}));
  ScopedEnvironment environment;
  // The installer of the fixture is moved from here on, so tests of this class must not call it
  // directly.
  SkillMarketState market{std::move(installer)};
};

TEST_F(LocalPackageTest, IsStagedThroughAPrivateCopy) {
  std::vector<mode_t> modes;
  // The hook serves as an observer and fails nothing. It notes the permissions while the copy is
  // being read, because the copy is gone when send() returns.
  files.should_fail = [&](std::string_view operation, const Path& path) {
    if (operation == "read" && path.filename() == "skill.zip") {
      modes = {scratch.permissions(path.parent_path()), scratch.permissions(path)};
    }
    return false;
  };
  const MarketSkill local = must(send("../dir/My.ZIP", data)).skill;
  EXPECT_EQ(local.name, "My.ZIP");
  EXPECT_EQ(local.identity.source, SkillSource::kLocalZip);
  // The same name and content sent twice give two identities.
  EXPECT_NE(local.identity, must(send("My.ZIP", data)).skill.identity);
  EXPECT_THAT(modes, testing::ElementsAre(0700, 0600));
  EXPECT_EQ(tree("tmp"), Tree());
}

TEST_F(LocalPackageTest, IsCheckedBeforeAnythingIsWritten) {
  const std::string too_large = "本地 ZIP 超过 32 MiB 大小限制";
  // The data is bad as well, so this message shows that the name is checked first.
  EXPECT_EQ(message_of(send("a.zip.txt", "!")), "请选择 .zip 格式的技能安装包");
  EXPECT_EQ(message_of(send("a.zip", "UEs")), "读取本地 ZIP 内容失败");
  std::string longest = base64_encode(std::string(kMaxPackageBytes + 1, 'a'));
  // The text is not valid base64, yet the message is about size: the length is judged before
  // anything is decoded.
  EXPECT_EQ(message_of(send("a.zip", longest + "!")), too_large);
  EXPECT_EQ(message_of(send("a.zip", longest)), too_large);
  // The 32 MiB and one byte are divisible by three and so encode without padding. Ending in "A="
  // takes one byte away at the same encoded length, so the data is exactly at the limit and gets
  // as far as the ZIP reader.
  longest.replace(longest.size() - 2, 2, "A=");
  EXPECT_EQ(message_of(send("a.zip", longest)), "ZIP 缺少完整的中央目录");
}

TEST_F(LocalPackageTest, AFailureAtAnyFileOperationLeavesNothing) {
  // Each round lets a later file operation fail. The loop ends with the first round in which no
  // failure came, since the upload then had fewer operations than the number.
  for (size_t number = 0; number == 0 || files.has_failed(); ++number) {
    files.fail_operation(number);
    const auto package = send("a.zip", data);
    // The hook must go before the cleanup and the checks below, which use the same file system.
    files.should_fail = nullptr;
    // The one operation that nobody hears of is the removal of the copy.
    if (package) {
      must(market.storage([&](Installer& own) { return own.discard(package->token); }));
    } else {
      EXPECT_EQ(tree("tmp"), Tree()) << package.error();
    }
    EXPECT_EQ(tree("staging"), Tree()) << number;
  }
}

TEST_F(LocalPackageTest, ADefectInTheInstallerIsReportedAndLocksItForGood) {
  EXPECT_EQ(
      message_of(market.storage([](Installer&) -> Result<> { throw std::logic_error("defect"); })),
      "技能文件操作未完成: defect");
  // The upload itself is sound; it is refused because of the exception before it.
  EXPECT_EQ(message_of(send("a.zip", data)), "技能安装器正在恢复，请重启启动器");
}

}  // namespace
}  // namespace orvana
