#include "remote_wechat/media.h"

#include <algorithm>

#include <openssl/evp.h>

#include "base/crypto.h"
#include "base/encoding.h"
#include "base/handle.h"
#include "base/text.h"
#include "remote_artifact/workspace_paths.h"

namespace orvana {
namespace {

constexpr size_t kBlockBytes = 16;

const unsigned char* as_bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

Result<std::string> aes128_ecb_encrypt_pkcs7(std::string_view plain, std::string_view key) {
  std::string cipher(plain.size() / kBlockBytes * kBlockBytes + kBlockBytes, '\0');
  auto* output = reinterpret_cast<unsigned char*>(cipher.data());
  const Handle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free> context(EVP_CIPHER_CTX_new());
  int length = 0;
  if (EVP_EncryptInit(context.get(), EVP_aes_128_ecb(), as_bytes(key), nullptr) != 1 ||
      EVP_EncryptUpdate(context.get(), output, &length, as_bytes(plain),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal(context.get(), output + length, &length) != 1) {
    return fail("系统加密库不支持 AES-128");
  }
  return cipher;
}

Result<std::string> md5_hex(std::string_view bytes) {
  char digest[16];
  if (EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(digest), nullptr,
                 EVP_md5(), nullptr) != 1) {
    return fail("系统加密库不支持 MD5");
  }
  return hex_encode({digest, sizeof digest});
}

Result<Url> upload_url(const Json& reply, std::string_view cdn_url, std::string_view file_key) {
  auto full = Url::parse(text_member(reply, {"upload_full_url"}).value_or(""));
  if (full && full->is_http_or_https()) return full;
  const auto parameter = text_member(reply, {"upload_param"});
  if (!parameter) return fail("微信服务端未返回有效 CDN 上传地址");
  return Url::parse(fmt::format("{}/upload?encrypted_query_param={}&filekey={}",
                                trim_trailing(cdn_url, '/'), percent_encode_component(*parameter),
                                file_key));
}

// Gives the CDN's reference to what it has stored.
Result<std::string> post_to_cdn(const HttpClient& client, Url url, std::string cipher,
                                std::stop_token stop) {
  HttpRequest request{.url = std::move(url),
                      .method = "POST",
                      .headers = {{"Content-Type", "application/octet-stream"}},
                      .body = std::move(cipher),
                      .timeout = std::chrono::seconds(60)};
  const HttpResponse response =
      TRY(client.send(std::move(request), stop).context("上传加密文件到微信 CDN 失败: {}"));
  if (!response.is_success()) return fail("微信 CDN 上传返回 HTTP {}", response.status());
  const auto reference = trimmed_or_none(response.header("x-encrypted-param"));
  if (reference && std::ranges::all_of(*reference, [](char c) { return c >= ' ' && c <= '~'; })) {
    return *reference;
  }
  return fail("微信 CDN 响应缺少 x-encrypted-param 头");
}

struct UploadedWeChatMedia {
  std::string encrypt_query_param;
  std::string aes_key_hex;
  uint64_t cipher_size;
  uint64_t plain_size;
};

Result<UploadedWeChatMedia> upload_wechat_media(const WeChatAccount& account,
                                                std::string_view cdn_url, const WeChatPeer& peer,
                                                std::string_view plain, bool is_image,
                                                std::stop_token stop) {
  const std::string key = random_bytes(kBlockBytes);
  const std::string file_key = hex_encode(random_bytes(16));
  const std::string digest = TRY(md5_hex(plain));
  std::string cipher = TRY(aes128_ecb_encrypt_pkcs7(plain, key));
  UploadedWeChatMedia media{
      .aes_key_hex = hex_encode(key), .cipher_size = cipher.size(), .plain_size = plain.size()};

  const Json body = {{"filekey", file_key},        {"media_type", is_image ? 1 : 3},
                     {"to_user_id", peer.user_id}, {"rawsize", media.plain_size},
                     {"rawfilemd5", digest},       {"filesize", media.cipher_size},
                     {"no_need_thumb", true},      {"aeskey", media.aes_key_hex}};
  const Json reply = TRY(account.call("getuploadurl", body,
                                      {.not_sent = "申请微信 CDN 上传参数失败: {}",
                                       .bad_status = "微信 getuploadurl 返回 HTTP {}",
                                       .not_json = "微信 getuploadurl JSON 解析失败"},
                                      stop));
  Url url = TRY(upload_url(reply, cdn_url, file_key));
  media.encrypt_query_param =
      TRY(post_to_cdn(account.client, std::move(url), std::move(cipher), stop));
  return media;
}

Json media_item(const UploadedWeChatMedia& uploaded, const OutboundAttachment& attachment) {
  const Json media = {{"encrypt_query_param", uploaded.encrypt_query_param},
                      {"aes_key", base64_encode(uploaded.aes_key_hex)},
                      {"encrypt_type", 1}};
  if (attachment.is_image) {
    const Json image = {
        {"media", media}, {"aeskey", uploaded.aes_key_hex}, {"mid_size", uploaded.cipher_size}};
    return {{"type", 2}, {"image_item", image}};
  }
  const Json file = {{"media", media},
                     {"file_name", attachment.file_name},
                     {"len", std::to_string(uploaded.plain_size)}};
  return {{"type", 4}, {"file_item", file}};
}

}  // namespace

Result<> send_wechat_media_file(const CodexContext& codex, const WeChatAccount& account,
                                std::string_view cdn_url, const WeChatPeer& peer,
                                const OutboundAttachment& attachment, std::stop_token stop) {
  const std::string plain = TRY(read_outgoing_file(codex, attachment.path, kMaxAttachmentBytes,
                                                   "文件超过 20MB 微信发送上限"));
  if (plain.empty()) return fail("待发送文件内容为空");
  const auto uploaded =
      TRY(upload_wechat_media(account, cdn_url, peer, plain, attachment.is_image, stop));
  return account.send_wechat_item(peer, media_item(uploaded, attachment), stop);
}

}  // namespace orvana
