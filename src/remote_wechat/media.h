#pragma once

#include "codex_config/context.h"
#include "remote_types/messages.h"
#include "remote_wechat/client.h"

namespace orvana {

// Reads the file once, refuses it when it holds a key, encrypts those bytes with a key of its own,
// uploads them to the media CDN, and sends the message that carries the reference and the key.
Result<> send_wechat_media_file(const CodexContext& codex, const WeChatAccount& account,
                                std::string_view cdn_url, const WeChatPeer& peer,
                                const OutboundAttachment& attachment, std::stop_token stop);

}  // namespace orvana
