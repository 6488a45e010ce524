#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url.h"

namespace orvana {

// Whether a secret may be sent there. `label` names the setting in the message.
Result<> require_tls_or_loopback(const Url& url, std::string_view label);

// A stored address, or the product's when that is blank.
std::string address_or_default(std::string_view stored, std::string_view product_default);

}  // namespace orvana
