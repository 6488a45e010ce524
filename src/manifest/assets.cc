#include "manifest/assets.h"

#include <algorithm>
#include <vector>

#include <brotli/decode.h>

#include "base/crypto.h"
#include "base/encoding.h"
#include "manifest/embedded_page.h"

namespace orvana {
namespace {

const EmbeddedFile* find_file(std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (!path.starts_with('/')) path.insert(0, "/");

  for (const std::string& key :
       {path, path + ".html", path + "/index.html", std::string("/index.html")}) {
    const auto file = std::ranges::find(kEmbeddedFiles, key, &EmbeddedFile::key);
    if (file != kEmbeddedFiles.end()) return &*file;
  }
  return nullptr;
}

Result<std::string> decompress(const EmbeddedFile& file) {
  std::string bytes(file.size, '\0');
  size_t size = bytes.size();
  if (BrotliDecoderDecompress(file.stored.size(), file.stored.data(), &size,
                              reinterpret_cast<uint8_t*>(bytes.data())) !=
      BROTLI_DECODER_RESULT_SUCCESS) {
    return fail("asset is damaged: {}", file.key);
  }
  return bytes;
}

std::string_view media_type_of(std::string_view key) {
  if (key.ends_with(".html")) return "text/html";
  if (key.ends_with(".js")) return "text/javascript";
  if (key.ends_with(".css")) return "text/css";
  return "application/octet-stream";
}

// Returns the policy's sources for the numbers that it put in, each after a space.
std::string fill_in_nonces(std::string& html, std::string_view placeholder) {
  std::string sources;
  for (size_t at = 0; (at = html.find(placeholder, at)) != html.npos;) {
    const std::string nonce = std::to_string(random_u64());
    html.replace(at, placeholder.size(), nonce);
    sources += fmt::format(" 'nonce-{}'", nonce);
  }
  return sources;
}

}  // namespace

Url local_scheme_url() {
  return *Url::parse(fmt::format("{}://localhost/", kLocalScheme));
}

Result<AssetResponse> serve_asset(std::string_view path) {
  const EmbeddedFile* file = find_file(path);
  if (!file) return fail("asset not found: {}", path);

  AssetResponse response;
  response.body = TRY(decompress(*file));
  response.media_type = media_type_of(file->key);
  if (file->key.ends_with(".html")) {
    std::vector hashes = {kPageScriptHash};
    if (!file->inline_script_hash.empty()) hashes.push_back(file->inline_script_hash);
    response.content_security_policy = apply_content_security_policy(response.body, hashes);
  }
  return response;
}

std::string apply_content_security_policy(std::string& html,
                                          std::span<const std::string_view> script_hashes) {
  std::string policy = fmt::format(
      "default-src 'self'; style-src 'self' 'unsafe-inline'{}; img-src 'self' data:; "
      "connect-src 'self' ipc: http://ipc.localhost",
      fill_in_nonces(html, "__STYLE_NONCE__"));
  std::string scripts = fill_in_nonces(html, "__SCRIPT_NONCE__");
  for (const std::string_view hash : script_hashes) scripts.append(" ").append(hash);
  if (!scripts.empty()) policy += "; script-src 'self'" + scripts;
  return policy;
}

}  // namespace orvana
