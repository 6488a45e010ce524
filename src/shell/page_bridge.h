#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/platform.h"

// The native end of page_bridge.js, for any WebKit web view.
//
// Script message handlers are open to every frame and do not say which one called. So they exist
// only in a separate script world, where the bridge script, injected into the top frame alone,
// relays the page's calls. A frame cannot reach that script, and a page cannot alter it or the
// address that it reports.
//
// The local page calls through a scheme of the shell's instead, whose requests carry the origin
// that sent them: a script message would start a JavaScript engine in this process for its value.

namespace orvana {

// Answers with a reply. The message is the calling document's address, a line feed and the request.
inline constexpr char kCallHandlerName[] = "call";
// The local origin posts a call to "ipc://localhost/" as the body, and has the reply as the answer;
// a post to "ipc://localhost/drag" stands for the drag message. Other origins are refused.
inline constexpr std::string_view kCallScheme = "ipc";
// The primary button went down on a drag region: the window is to follow the pointer.
inline constexpr char kDragHandlerName[] = "drag";
inline constexpr std::string_view kDragRegionAttribute = "data-orvana-drag-region";

// Reads a request: {"command":…,"args":…}, or with an array of "bytes" in place of the arguments.
// The call has no reply yet.
Result<CommandCall> read_call(Result<OrderedJson> parsed);
// The one member of a reply: "ok":… or "error":"…".
std::string outcome_member(const CommandOutcome& outcome);

// Makes a script file runnable: it gets a scope of its own, and `settings` under that name.
std::string bind_script(std::string_view script, const Json& settings);

std::string bridge_script();
// Evaluated in the bridge's world, hands the event to the local page.
std::string event_script(const PageEvent& event);

// `shown` is the address of the document that the web view last committed to; one that it is only
// about to load does not count. `sender` is the address or the origin of the calling document.
// `respond` is called on the main thread.
void receive_page_call(WindowDelegate& delegate, const std::optional<Url>& shown,
                       std::string_view sender, std::string_view request,
                       std::function<void(std::string)> respond);
// The same for a message to the call handler.
void receive_page_message(WindowDelegate& delegate, const std::optional<Url>& shown,
                          std::string_view message, std::function<void(std::string)> respond);

}  // namespace orvana
