#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include <webkit2/webkit2.h>

#include "shell/gtk/gobject.h"
#include "shell/gtk/gtk_platform.h"

namespace orvana {

// The web view with the local scheme, the scripts and the bridge. One exists for each process, and
// until the event loop has ended.
class WebView final : public Window {
 public:
  WebView(const WindowSetup& setup, WindowDelegate& delegate, Automation automation);

  WebKitWebView* get() const { return view_.get(); }
  std::optional<Url> url() const override;
  Result<> navigate(const Url& url) override;
  void deliver_event(const PageEvent& event);

 private:
  struct PendingReply {
    Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
    Owned<JSCContext> context;
  };

  void install_scripts(const WindowSetup& setup);
  void receive_call(JSCValue* message, WebKitScriptMessageReply* reply);
  void receive_local_call(WebKitURISchemeRequest* request);
  GSource* insist_on(const Url& url);
  void begin_window_drag();
  bool decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

  WindowDelegate& delegate_;
  Owned<WebKitWebView> view_;
  std::optional<Url> committed_url_;
  Owned<GSource, cancel_source> insist_;
  // Kept here because they may be touched on the main thread only, and calls travel to others.
  std::map<uint64_t, PendingReply> pending_;
  std::map<uint64_t, Owned<WebKitURISchemeRequest>> local_calls_;
  uint64_t next_call_ = 0;
};

}  // namespace orvana
