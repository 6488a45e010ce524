#pragma once

#include "remote_channel/platform.h"

namespace orvana {

// Asks for a code with which the user's Feishu creates a bot app and hands its credentials over.
// Its owner becomes an allowed user.
Result<QrBinding> begin_feishu_qr_registration(const Product& product,
                                               const NetworkSettings& network,
                                               std::stop_token stop);

// Proves credentials that were typed in. A domain that is no http(s) address means the product's.
Result<ChannelCredentials> verify_feishu_credentials(const Product& product,
                                                     const NetworkSettings& network,
                                                     std::string_view app_id,
                                                     std::string_view app_secret,
                                                     std::string_view domain, std::stop_token stop);

}  // namespace orvana
