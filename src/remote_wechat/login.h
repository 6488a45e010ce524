#pragma once

#include "remote_channel/platform.h"

namespace orvana {

// Asks for a login code. Whoever scans and confirms it becomes an allowed user.
Result<QrBinding> start_wechat_qr_login(const std::string& base_url, const NetworkSettings& network,
                                        std::stop_token stop);

}  // namespace orvana
