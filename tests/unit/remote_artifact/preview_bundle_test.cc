#include "remote_artifact/preview_bundle.h"

#include "workspace_fixture.h"

namespace orvana {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr size_t kMiB = 1024 * 1024;

class PreviewBundleTest : public WorkspaceTest {
 protected:
  Result<std::optional<PublishableBundle>> collected(const std::string& name, std::string_view page,
                                                     std::stop_token stop = {}) const {
    write(name, page);
    return collect_bundle_from_entry(context_, must(resolve(name)), std::move(stop));
  }
  std::optional<PublishableBundle> bundle_of(const std::string& name, std::string_view page) const {
    return must(collected(name, page));
  }
  std::vector<std::string> paths_of(const std::string& name, std::string_view page) const {
    const PublishableBundle bundle = bundle_of(name, page).value_or(PublishableBundle());
    std::vector<std::string> paths;
    for (const PublishableFile& file : bundle.files) paths.push_back(file.path);
    return paths;
  }
  std::string pick(std::initializer_list<const char*> names) const {
    std::vector<WorkspaceFile> changed;
    for (const char* name : names) {
      if (!resolve(name)) write(name);
      changed.push_back(must(resolve(name)));
    }
    const auto bundle = must(pick_best_preview_bundle(context_, changed, {}));
    return bundle ? bundle->entry : "none";
  }
};

TEST_F(PreviewBundleTest, PrefersTheIndexThenHtmlThenOtherPages) {
  EXPECT_EQ(pick({"style.css", "game.htm", "site/INDEX.html"}), "INDEX.html");
  EXPECT_EQ(pick({"notes.MD", "game.htm", "old.html"}), "game.htm");
  EXPECT_EQ(pick({"style.css", "notes.MD", "logo.svg"}), "notes.MD");
  EXPECT_EQ(pick({"style.css", ".html"}), "none");
  write("index.html", "");
  EXPECT_EQ(pick({"game.htm", "index.html"}), "none");
}

TEST_F(PreviewBundleTest, TakesTheAssetsThatThePageNamesAndNothingPrivate) {
  std::string page = "index.html ../outside.js linked.js other.js empty.js ";
  for (const std::string name :
       {"js/app.js", "a/b/c.PNG", "font.woff2", "a/b/c/deep.js", "old.woff", ".hidden/a.js",
        "node_modules/m.js", "auth.json", "js/Credentials.json", "keychains/a.txt"}) {
    write("site/" + name, name);
    page += "./" + name + "?v=1 ";
  }
  write("outside.js");
  write("site/js/other.js");
  write("site/empty.js", "");
  link("site/linked.js", "js/app.js");

  EXPECT_THAT(paths_of("site/index.html", page),
              ElementsAre("index.html", "a/b/c.PNG", "font.woff2", "js/app.js"));
  const PublishableBundle bundle = bundle_of("site/index.html", page).value();
  EXPECT_EQ(bundle.entry_path, workspace_ / "site/index.html");
  EXPECT_EQ(bundle.files.front().bytes, page);
  EXPECT_EQ(bundle.files.back().bytes, "js/app.js");
  EXPECT_THAT(paths_of("site/logo.svg", page), ElementsAre("logo.svg"));
  EXPECT_THAT(paths_of("site/notes.txt", page), IsEmpty());
}

TEST_F(PreviewBundleTest, HoldsAtMostThirtyFiles) {
  std::string page;
  for (int i = 49; i >= 10; --i) {
    const std::string name = fmt::format("{}/{}.png", i / 10, i);
    write(name);
    page += name;
  }
  const auto paths = paths_of("index.html", page);
  ASSERT_EQ(paths.size(), 30u);
  EXPECT_EQ(paths.back(), "3/38.png");
}

TEST_F(PreviewBundleTest, HoldsAtMostEightMebibytes) {
  const std::string page = "a.png b.png c.png d.png";
  write("a.png", std::string(5 * kMiB, 'a'));
  write("b.png", std::string(5 * kMiB, 'b'));
  write("c.png", std::string(3 * kMiB - page.size(), 'c'));
  write("d.png");
  EXPECT_THAT(paths_of("index.html", page), ElementsAre("index.html", "a.png", "c.png"));
  EXPECT_THAT(bundle_of("index.html", page)->left_out,
              ElementsAre("b.png：超出预览总大小 8MB", "d.png：超出预览总大小 8MB"));
  EXPECT_THAT(paths_of("big.md", std::string(8 * kMiB, 'x')), ElementsAre("big.md"));
  EXPECT_EQ(collected("big.md", std::string(8 * kMiB + 1, 'x')).error(),
            "页面 big.md 超过 8MB，未发布手机预览。");
}

TEST_F(PreviewBundleTest, LeavesOutWhatHoldsAKeyAndSaysWhy) {
  secrets_.hold("sk-relay-0123456789");
  write("a.js", "const key = 'sk-relay-0123456789';");
  write("b.txt", "-----BEGIN OPENSSH PRIVATE KEY-----\n" + std::string(70, 'A') + "\n");
  write("auth.json", "{}");
  write("c.css", "body {}");
  const auto bundle = bundle_of("index.html", "a.js b.txt c.css auth.json").value();
  EXPECT_THAT(paths_of("index.html", "a.js b.txt c.css auth.json"),
              ElementsAre("index.html", "c.css"));
  EXPECT_THAT(
      bundle.left_out,
      ElementsAre("a.js：文件包含密钥，已拒绝发送：" + path_text(workspace_ / "a.js"),
                  "auth.json：该文件可能包含密钥或登录凭证，已拒绝发送到手机。",
                  "b.txt：文件包含 PEM 私钥，已拒绝发送：" + path_text(workspace_ / "b.txt")));
  EXPECT_EQ(collected("page.html", "key sk-relay-0123456789").error(),
            "文件包含密钥，已拒绝发送：" + path_text(workspace_ / "page.html"));
}

TEST_F(PreviewBundleTest, FindsNamesInALargePageAndStopsWhenAsked) {
  std::string page(kMaxBundleBytes - 1024, 'a');
  for (int i = 0; i < 2000; ++i) write(fmt::format("d/{:0>200}.png", i));
  page += "d/" + fmt::format("{:0>200}.png", 1999);
  EXPECT_THAT(paths_of("index.html", page),
              ElementsAre("index.html", fmt::format("d/{:0>200}.png", 1999)));
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(must(collected("index.html", page, stop.get_token())), std::nullopt);
}

TEST_F(PreviewBundleTest, IsTitledByThePageOrElseByItsName) {
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "蛇";
  const std::pair<std::string, std::string> cases[] = {
      {"</title><TITLE> My Game\n</Title><title>b</title>", "My Game"},
      {"<title>" + sixty + "尾</title>", sixty},
      {"<title> </title>", "p.html"},
      {"<title>open", "p.html"},
      {"closed</title>", "p.html"},
      {"<title>a</title>\xff", "p.html"},
  };
  for (const auto& [page, title] : cases) EXPECT_EQ(bundle_of("p.html", page).value().title, title);
}

}  // namespace
}  // namespace orvana
