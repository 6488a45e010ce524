#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

#include "base/clock.h"
#include "net/http.h"
#include "remote_artifact/preview_bundle.h"
#include "remote_artifact/preview_urls.h"

namespace orvana {

struct PublishTimes {
  Duration connect_timeout = std::chrono::seconds(10);
  // For one attempt.
  Duration timeout = std::chrono::seconds(25);
  Duration retry_pause = std::chrono::milliseconds(450);
};

struct PublishOptions {
  PreviewAddresses addresses;
  // The relay key.
  std::string api_key;
  // Of the chat's last preview. With both, that preview is replaced and keeps its link.
  std::optional<std::string> previous_slug;
  std::optional<std::string> previous_edit_token;
  NetworkSettings network;
  PublishTimes times;
};

struct PublishedPreview {
  std::string slug;
  // Checked and normalized.
  std::string url;
  // Empty when the service sent none.
  std::string edit_token;
  std::string entry;
  std::string title;
};

// Uploads the bundle, but only to an address that `validate_preview_origin` accepts. A failure that
// may pass is tried once more, and a preview that may no longer be replaced is published anew.
Result<PublishedPreview> publish_bundle_to_preview(const PublishableBundle& bundle,
                                                   const PublishOptions& options,
                                                   std::stop_token stop);

}  // namespace orvana
