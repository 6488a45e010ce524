#include "remote_artifact/workspace_paths.h"

#include <algorithm>

#include "base/key_material.h"
#include "base/text.h"
#include "remote_artifact/file_kinds.h"

namespace orvana {
namespace {

bool is_credential_directory(std::string_view name) {
  return name.starts_with(".codex") || is_one_of(name, {".ssh", ".aws", ".kube", ".gnupg", ".azure",
                                                        ".docker", ".gcloud", "keychains"});
}

bool is_credential_name(std::string_view name) {
  for (const char* prefix : {".env.", "id_rsa", "id_dsa", "id_ecdsa", "id_ed25519"}) {
    if (name.starts_with(prefix)) return true;
  }
  return is_one_of(name, {".env", ".netrc", ".npmrc", ".pypirc", ".pgpass", "auth.json",
                          "credentials", "known_hosts", "authorized_keys", ".git-credentials",
                          "credentials.json", "remote-channels.json", "launcher-config.json"});
}

// Their files are made by the system as they are read, and tell of processes and devices.
bool is_system_view(const Path& canonical) {
  const auto top = std::next(canonical.begin());
  return top != canonical.end() && is_one_of(top->native(), {"proc", "sys", "dev"});
}

// A folder and a file name in it, for files whose name alone tells nothing.
bool is_credential_file_in_folder(const Path& path) {
  const std::string folder = path.parent_path().filename();
  const std::string name = path.filename();
  return (folder == ".git" && name == "config") || (folder == "gh" && name == "hosts.yml");
}

bool may_hold_credentials(const Path& canonical, const Product& product) {
  const Path path = to_ascii_lower(canonical.native());
  const auto is_private = [&](const Path& part) {
    return is_credential_directory(part.native()) ||
           equals_ignoring_ascii_case(part.native(), product.identifier);
  };
  return std::ranges::any_of(path, is_private) || is_credential_name(path.filename().native()) ||
         is_credential_file_in_folder(path) ||
         is_one_of(extension_of(path), {"pem", "key", "p12", "pfx", "jks", "ppk", "kdbx",
                                        "keystore", "keychain", "keychain-db"});
}

bool lies_under(const Path& path, const Path& directory) {
  return std::ranges::mismatch(directory, path).in1 == directory.end();
}

Result<Path> canonical_or(FileSystem& files, const Path& path, std::string_view problem) {
  return files.canonical(path).or_fail(
      fmt::format("{}：{}", problem, quoted_excerpt(path_text(path))));
}

}  // namespace

Result<WorkspaceFile> WorkspaceFile::admit(const CodexContext& context, const Path& workspace,
                                           const Path& path) {
  const Path root = TRY(canonical_or(context.files, workspace, "当前工作目录不可用"));
  Path file = TRY(canonical_or(context.files, path, "文件不存在或无权访问"));
  if (is_system_view(file)) return fail("出于安全考虑，不发送 /proc、/sys 和 /dev 下的文件。");
  if (!lies_under(file, root)) {
    return fail(
        "出于安全考虑，只能获取当前工作目录（{}）内的文件。"
        "如需其他目录的文件，请先用 /cd 切换到该目录。",
        root);
  }
  if (may_hold_credentials(file, context.product)) {
    return fail("该文件可能包含密钥或登录凭证，已拒绝发送到手机。");
  }
  if (!context.files.is_file(file)) {
    return fail("目标路径不是文件：{}", quoted_excerpt(path_text(file)));
  }
  return WorkspaceFile(std::move(file));
}

// A name tells nothing of another link to a login, nor of a key that someone pasted into a file.
Result<> refuse_key_holding_bytes(const CodexContext& context, const Path& path,
                                  std::string_view bytes) {
  if (context.secrets.contains_held_secret(bytes)) {
    return fail("文件包含密钥，已拒绝发送：{}", quoted_excerpt(path_text(path)));
  }
  if (const auto kind = find_key_material(bytes)) {
    return fail("文件包含 {}，已拒绝发送：{}", *kind, quoted_excerpt(path_text(path)));
  }
  return {};
}

Result<std::string> read_outgoing_file(const CodexContext& context, const Path& path, size_t limit,
                                       std::string_view too_large) {
  auto bytes = context.files.read_prefix(path, limit + 1, Links::kKeep);
  if (!bytes) {
    const std::error_code error = bytes.error();
    // A link, a directory or a device has been put where the file was.
    const bool is_no_file = error == std::errc::too_many_symbolic_link_levels ||
                            error == std::errc::is_a_directory ||
                            error == std::errc::invalid_argument;
    return fail("读取待发送文件失败 ({}): {}", path,
                is_no_file ? std::string("不是普通文件") : error.message());
  }
  if (bytes->size() > limit) return fail("{}", too_large);
  TRY(refuse_key_holding_bytes(context, path, *bytes));
  return *std::move(bytes);
}

Result<Path> expand_path(const CodexContext& context, const Path& base, std::string_view text) {
  if (!is_one_of(text.substr(0, 2), {"~", "~/", "~\\"})) return base / text;
  if (!context.user_home) return fail("无法解析用户主目录");

  std::string rest(text.substr(1));
  std::ranges::replace(rest, '\\', '/');
  Path path = *context.user_home;
  for (const std::string_view piece : split(rest, '/')) {
    if (!piece.empty()) path /= piece;
  }
  return path;
}

Result<std::string> resolve_directory_path(const CodexContext& context, const Path& current,
                                           std::string_view text) {
  if (is_blank(text)) return fail("请提供目标目录路径，例如：/cd ~/Desktop/my-project");
  const Path expanded = TRY(expand_path(context, current, trim(text)));
  const Path directory = TRY(canonical_or(context.files, expanded, "目录不存在或无权访问"));
  if (!context.files.is_directory(directory)) {
    return fail("目标路径不是文件夹：{}", quoted_excerpt(path_text(directory)));
  }
  return path_text(directory);
}

Result<WorkspaceFile> resolve_file_in_workspace(const CodexContext& context, const Path& workspace,
                                                std::string_view text) {
  if (is_blank(text)) return fail("请提供文件名或路径，例如：/get snake.html");
  const Path expanded = TRY(expand_path(context, workspace, trim(text)));
  return WorkspaceFile::admit(context, workspace, expanded);
}

}  // namespace orvana
