#pragma once

#include <string>
#include <string_view>

#include "base/url.h"
#include "remote_types/settings.h"

// Where this computer reports to, and under which name.

namespace orvana {

// The runner endpoint of the hub at that address, to which the relay key may be sent.
Result<Url> to_hub_ws_url(std::string_view address);

std::string default_device_name();
// The setting, unless it is blank.
std::string hub_device_name(const CloudHubConfig& config);

}  // namespace orvana
