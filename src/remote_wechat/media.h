#pragma once

#include "remote_types/messages.h"
#include "remote_wechat/client.h"

namespace orvana {

// Encrypts the file with a key of its own, uploads it to the media CDN, and sends the message that
// carries the reference and the key.
Result<> send_wechat_media_file(FileSystem& files, const WeChatAccount& account,
                                std::string_view cdn_url, const WeChatPeer& peer,
                                const OutboundAttachment& attachment, std::stop_token stop);

}  // namespace orvana
