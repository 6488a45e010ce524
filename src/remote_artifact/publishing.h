#pragma once

#include <stop_token>
#include <string>

#include "net/http.h"
#include "remote_artifact/bundle.h"

namespace orvana {

struct PublishedPreview {
  std::string slug;
  std::string url;
  // With the slug, it lets the next publication take this one's place. May be empty.
  std::string edit_token;
  std::string entry;
};

struct PreviewTarget {
  // From `validate_preview_origin`.
  Url service;
  NetworkSettings network;
  std::string relay_key;
  // Of the preview to replace; blank for a new one.
  std::string slug;
  std::string edit_token;
};

// Tries once more after a passing failure, and makes a new preview when it may not replace the old.
Result<PublishedPreview> publish_bundle_to_preview(const PublishableBundle& bundle,
                                                   PreviewTarget target, std::stop_token stop);

}  // namespace orvana
