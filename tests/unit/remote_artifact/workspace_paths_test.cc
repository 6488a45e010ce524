#include "remote_artifact/workspace_paths.h"

#include <sys/stat.h>

#include "workspace_fixture.h"

namespace orvana {
namespace {

using namespace std::string_literals;
using WorkspacePathsTest = WorkspaceTest;

constexpr char kCredentials[] = "该文件可能包含密钥或登录凭证，已拒绝发送到手机。";

TEST_F(WorkspacePathsTest, OnlyALeadingTildePieceMeansTheHome) {
  const std::pair<std::string, Path> cases[] = {
      {"~", home_},       {"~/a//b\\c/", home_ / "a/b/c"}, {"~\\/etc", home_ / "etc"},
      {"~a", "/base/~a"}, {"../a\\b", "/base/../a\\b"},    {"/etc", "/etc"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(must(expand_path(context_, "/base", text)).native(), expected.native());
  }
  context_.user_home.reset();
  EXPECT_EQ(message_of(expand_path(context_, "/base", "~/a")), "无法解析用户主目录");
}

TEST_F(WorkspacePathsTest, ADirectoryResolvesToItsCanonicalPath) {
  write("sub/file");
  link("up", "..");
  const auto outcome = [&](std::string_view text) {
    const auto directory = resolve_directory_path(context_, workspace_, text);
    return directory ? *directory : directory.error();
  };
  EXPECT_EQ(outcome(" up/work/./sub/ "), workspace_ / "sub");
  EXPECT_EQ(outcome("~/work/.."), home_);
  EXPECT_EQ(outcome("\u3000"), "请提供目标目录路径，例如：/cd ~/Desktop/my-project");
  EXPECT_EQ(outcome("./{}"), fmt::format("目录不存在或无权访问：{}/./{{}}", workspace_));
  EXPECT_EQ(outcome("./sub/file"), fmt::format("目标路径不是文件夹：{}/sub/file", workspace_));
}

TEST_F(WorkspacePathsTest, NoSpellingReachesAFileOutsideTheWorkspace) {
  write("page.html");
  write("../outside.txt");
  write("../work-sibling/a.txt");
  link("file", "../outside.txt");
  link("directory", home_);
  const std::string refusal = fmt::format(
      "出于安全考虑，只能获取当前工作目录（{}）内的文件。"
      "如需其他目录的文件，请先用 /cd 切换到该目录。",
      workspace_);
  for (const char* text : {"../outside.txt", "~/outside.txt", "/etc/passwd", "file",
                           "directory/outside.txt", "../work-sibling/a.txt", ".."}) {
    EXPECT_EQ(message_of(resolve(text)), refusal) << text;
  }

  const Path linked_workspace = workspace_ / "directory/work/";
  for (const char* text : {" page.html\n", "~/work/page.html", "../work/page.html"}) {
    EXPECT_EQ(must(resolve_file_in_workspace(context_, linked_workspace, text)).path(),
              workspace_ / "page.html");
  }
}

TEST_F(WorkspacePathsTest, CredentialsAreRefusedInAnyCaseAndUnderAnyName) {
  for (const std::string& name :
       {".env"s, ".ENV.local"s, "id_ed25519.pub"s, "server.PEM"s, "login.keychain-db"s,
        "config/credentials.json"s, "Auth.json"s, ".codex-morvent/config.toml"s, ".ssh/config"s,
        "Library/Keychains/a/b.txt"s, product_.identifier + "/notes.txt", ".git/config"s,
        "gh/hosts.yml"s}) {
    write(name);
    EXPECT_EQ(message_of(resolve(name)), kCredentials) << name;
  }
  link("harmless.txt", ".env");
  EXPECT_EQ(message_of(resolve("harmless.txt")), kCredentials);
  EXPECT_EQ(message_of(resolve_file_in_workspace(context_, workspace_ / ".ssh", "config")),
            kCredentials);

  for (const char* name : {"environment.txt", "key", "key.txt", "credentials/a.md", "codex/a",
                           "git/config", ".git/HEAD", "hosts.yml"}) {
    write(name);
    EXPECT_EQ(message_of(resolve(name)), "ok") << name;
  }
}

TEST_F(WorkspacePathsTest, SaysWhyATextNamesNoFile) {
  write("a");
  ASSERT_EQ(::mkfifo((workspace_ / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(message_of(resolve(" ")), "请提供文件名或路径，例如：/get snake.html");
  EXPECT_EQ(message_of(resolve("a\0b"s)),
            "文件不存在或无权访问：" + workspace_.native() + "/a\0b"s);
  EXPECT_EQ(message_of(resolve(".")), fmt::format("目标路径不是文件：{}", workspace_));
  EXPECT_EQ(message_of(resolve("pipe")), fmt::format("目标路径不是文件：{}/pipe", workspace_));
  EXPECT_EQ(message_of(resolve_file_in_workspace(context_, "", "/etc/passwd")),
            "当前工作目录不可用：");
}

TEST_F(WorkspacePathsTest, AFileIsSentOnlyAsTheBytesThatWereChecked) {
  secrets_.hold("sk-relay-0123456789");
  write("plain", "nothing to hide");
  write("large", "123456");
  write("held", "key: sk-relay-0123456789");
  write("pem", "-----BEGIN PRIVATE KEY-----\n" + std::string(64, 'M') + "\n");
  write("target", "nothing to hide");
  link("link", "target");
  ASSERT_EQ(::mkfifo((workspace_ / "pipe").c_str(), 0600), 0);
  const auto outcome = [&](const char* name) {
    auto bytes = read_outgoing_file(context_, workspace_ / name, 200, "too large");
    return bytes ? *bytes : bytes.error();
  };
  const auto refused = [&](std::string_view why, const char* name) {
    return fmt::format("{}：{}", why, workspace_ / name);
  };
  EXPECT_EQ(outcome("plain"), "nothing to hide");
  EXPECT_EQ(read_outgoing_file(context_, workspace_ / "large", 5, "too large").error(),
            "too large");
  EXPECT_EQ(outcome("held"), refused("文件包含密钥，已拒绝发送", "held"));
  EXPECT_EQ(outcome("pem"), refused("文件包含 PEM 私钥，已拒绝发送", "pem"));
  for (const char* name : {"link", "pipe"}) {
    EXPECT_EQ(outcome(name),
              fmt::format("读取待发送文件失败 ({}): 不是普通文件", workspace_ / name));
  }
}

}  // namespace
}  // namespace orvana
