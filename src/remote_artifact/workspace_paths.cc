#include "remote_artifact/workspace_paths.h"

#include <algorithm>

#include "base/text.h"

namespace orvana {
namespace {

Result<Path> expand_path(const CodexContext& context, const Path& base, std::string_view text) {
  if (text != "~" && !text.starts_with("~/") && !text.starts_with("~\\")) return base / text;
  if (!context.user_home) return fail("无法解析用户主目录");
  std::string rest(text.substr(1));
  std::ranges::replace(rest, '\\', '/');
  Path path = *context.user_home;
  for (const std::string_view piece : split(rest, '/')) {
    if (!piece.empty()) path /= piece;
  }
  return path;
}

bool is_credential_path(const Product& product, const Path& path) {
  const auto is_private_directory = [&](const Path& component) {
    const std::string name = to_ascii_lower(component.native());
    return name.starts_with(".codex") || equals_ignoring_ascii_case(name, product.identifier) ||
           is_one_of(name, ".ssh .aws .kube .gnupg .azure .docker .gcloud keychains");
  };
  const std::string name = to_ascii_lower(path.filename().native());
  const auto begins_name = [&](std::string_view prefix) { return name.starts_with(prefix); };
  return std::ranges::any_of(path, is_private_directory) ||
         is_one_of(name,
                   ".env .netrc .npmrc .pypirc .pgpass auth.json credentials known_hosts "
                   "authorized_keys .git-credentials credentials.json remote-channels.json "
                   "launcher-config.json") ||
         std::ranges::any_of(split(".env. id_rsa id_dsa id_ecdsa id_ed25519", ' '), begins_name) ||
         is_one_of(lower_extension(path),
                   "pem key p12 pfx jks ppk kdbx keystore keychain keychain-db");
}

}  // namespace

Result<std::string> resolve_directory_path(const CodexContext& context, const Path& current,
                                           std::string_view text) {
  if (is_blank(text)) return fail("请提供目标目录路径，例如：/cd ~/Desktop/my-project");
  const Path expanded = TRY(expand_path(context, current, trim(text)));
  const auto directory = context.files.canonical(expanded);
  if (!directory) return fail("目录不存在或无权访问：{}", expanded);
  if (!context.files.is_directory(*directory)) return fail("目标路径不是文件夹：{}", *directory);
  return path_text(*directory);
}

Result<Path> resolve_file_in_workspace(const CodexContext& context, const Path& workspace,
                                       std::string_view text) {
  if (is_blank(text)) return fail("请提供文件名或路径，例如：/get snake.html");
  return guard_workspace_file(context, workspace, TRY(expand_path(context, workspace, trim(text))));
}

Result<Path> guard_workspace_file(const CodexContext& context, const Path& workspace,
                                  const Path& file) {
  const auto root = context.files.canonical(workspace);
  if (!root) return fail("当前工作目录不可用：{}", workspace);
  const auto path = context.files.canonical(file);
  if (!path) return fail("文件不存在或无权访问：{}", file);
  if (std::ranges::mismatch(*root, *path).in1 != root->end()) {
    return fail(
        "出于安全考虑，只能获取当前工作目录（{}）内的文件。"
        "如需其他目录的文件，请先用 /cd 切换到该目录。",
        *root);
  }
  if (is_credential_path(context.product, *path)) {
    return fail("该文件可能包含密钥或登录凭证，已拒绝发送到手机。");
  }
  if (!context.files.is_file(*path)) return fail("目标路径不是文件：{}", *path);
  return *path;
}

std::string lower_extension(const Path& path) {
  const std::string extension = to_ascii_lower(path.extension().native());
  return extension.empty() ? extension : extension.substr(1);
}

}  // namespace orvana
