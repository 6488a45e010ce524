#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/record.h"
#include "base/result.h"

namespace orvana {

// What a publisher chooses: product.json, compiled in. Every address has been checked to be https,
// or http on a loopback host.
struct Product {
  // Names the configuration and cache directories.
  std::string identifier;
  std::string authors;
  std::string tagline;
  std::string support_email;
  std::string download_site;

  // The one relay that keys are sent to, in its normalized form and with a path.
  std::string relay_url;
  // Two lower-case letters and a hyphen.
  std::string key_prefix;

  std::string mirror_manifest_url;
  // A sample address that counts as no mirror setting at all.
  std::string placeholder_mirror_url;
  std::optional<std::string> update_feed_url;
  // The Base64 of a minisign public key file.
  std::optional<std::string> update_public_key;

  std::string preview_url;
  std::string hub_url;
  std::string wechat_api_url;
  std::string wechat_cdn_url;
  std::string feishu_api_url;
  std::string feishu_accounts_url;
  // Where a registration goes on once the user turns out to be of a Lark tenant.
  std::string lark_accounts_url;
  std::string qq_token_url;
  std::string qq_api_url;
  std::string qq_console_url;

  std::string skillhub_api_url;
  std::string skillhub_web_url;
  std::string modelscope_url;
  // Where the skill market may go. One that holds none of the three above is object storage.
  std::vector<std::string> skill_domains;

  std::string codex_bundle_identifier;
  std::string codex_team_id;
  // Under the user's home directory.
  std::string codex_storage_dir;
  std::string applications_dir;
  std::string system_tools_dir;
  // The authorities to trust in place of the system's.
  std::optional<std::string> ca_file;

  // The relay's address without its path.
  std::string relay_origin() const;

  static constexpr RecordRules kRules = {.name = "Product", .refuse_unknown_keys = true};
  static void fields(auto& self, auto&& field) {
    field("identifier", self.identifier);
    field("authors", self.authors);
    field("tagline", self.tagline);
    field("support_email", self.support_email);
    field("download_site", self.download_site);
    field("relay_url", self.relay_url);
    field("key_prefix", self.key_prefix);
    field("mirror_manifest_url", self.mirror_manifest_url);
    field("placeholder_mirror_url", self.placeholder_mirror_url);
    field("update_feed_url", self.update_feed_url);
    field("update_public_key", self.update_public_key);
    field("preview_url", self.preview_url);
    field("hub_url", self.hub_url);
    field("wechat_api_url", self.wechat_api_url);
    field("wechat_cdn_url", self.wechat_cdn_url);
    field("feishu_api_url", self.feishu_api_url);
    field("feishu_accounts_url", self.feishu_accounts_url);
    field("lark_accounts_url", self.lark_accounts_url);
    field("qq_token_url", self.qq_token_url);
    field("qq_api_url", self.qq_api_url);
    field("qq_console_url", self.qq_console_url);
    field("skillhub_api_url", self.skillhub_api_url);
    field("skillhub_web_url", self.skillhub_web_url);
    field("modelscope_url", self.modelscope_url);
    field("skill_domains", self.skill_domains);
    field("codex_bundle_identifier", self.codex_bundle_identifier);
    field("codex_team_id", self.codex_team_id);
    field("codex_storage_dir", self.codex_storage_dir);
    field("applications_dir", self.applications_dir);
    field("system_tools_dir", self.system_tools_dir);
    field("ca_file", self.ca_file);
  }
};

// The compiled-in settings, checked, with the keys of the JSON object `overlay` laid over them.
// Only the build's check and the tests pass one: in the shipped program it could redirect a key.
Result<Product> load_product(std::string_view overlay = "{}");

}  // namespace orvana
