/*
 * Runs the web view: serves the local page's assets, carries calls from the page to the delegate
 * and back, and puts navigations before the delegate. Calls arrive as script messages from the
 * bridge world or as POST requests to the call scheme. Either way, what the answer needs is stored
 * under an id from one counter, and taken out again when the response comes. The committed URL
 * changes only when a load commits; it tells the bridge which page is calling, and navigate
 * whether a site is being left. In that case a timer ends the web process if the site holds on.
 */
#include "shell/gtk/web_view.h"

#include <vector>

#include "manifest/assets.h"
#include "shell/page_bridge.h"

namespace orvana {
namespace {

// The bridge script, the message handlers it posts to and the delivered events must all name the
// same world: a handler registered in one world does not exist for scripts of another.
constexpr char kBridgeWorld[] = "bridge";

bool is_local(const Url& url) {
  return url.scheme() == kLocalScheme;
}

// A request is to be finished once, either here or by answer(), so callers return straight after.
void refuse(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& message) {
  const Owned<GError, g_error_free> error(g_error_new_literal(G_IO_ERROR, code, message.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// `headers` are names and values, beside the media type.
void answer(WebKitURISchemeRequest* request, std::string_view text, std::string_view media_type,
            std::initializer_list<std::pair<const char*, std::string>> headers) {
  const auto size = static_cast<gssize>(text.size());
  // WebKit may read the stream after this function has returned, so it gets a copy of the text,
  // which g_free releases. For an empty text the copy is null with size 0, which makes an empty
  // body.
  const Owned<GInputStream> body(
      g_memory_input_stream_new_from_data(g_memdup2(text.data(), size), size, g_free));
  const Owned<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(body.get(), size));
  const std::string type(media_type);
  SoupMessageHeaders* fields = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(fields, "Content-Type", type.c_str());
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(fields, name, value.c_str());
  }
  // The response takes ownership of the headers, which is why they are not released here.
  webkit_uri_scheme_response_set_http_headers(response.get(), fields);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_request(WebKitURISchemeRequest* request, void*) {
  // Only the path picks the asset. The policy header is sent just for assets that carry a policy.
  const auto asset = serve_asset(webkit_uri_scheme_request_get_path(request));
  if (!asset) return refuse(request, G_IO_ERROR_NOT_FOUND, asset.error());
  if (const auto& policy = asset->content_security_policy) {
    return answer(request, asset->body, asset->media_type, {{"Content-Security-Policy", *policy}});
  }
  answer(request, asset->body, asset->media_type, {});
}

// The origin that posted the request, if it is the local page's.
std::optional<std::string> local_caller(WebKitURISchemeRequest* request) {
  if (std::string_view(webkit_uri_scheme_request_get_http_method(request)) != "POST") return {};
  const char* origin =
      soup_message_headers_get_one(webkit_uri_scheme_request_get_http_headers(request), "Origin");
  const Url local = local_scheme_url();
  // The origin must match exactly; a request without the header counts as foreign.
  if (!origin || origin != local.origin()) return {};
  return origin;
}

std::string body_of(WebKitURISchemeRequest* request) {
  std::string text;
  const Owned<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
  if (!body) return text;
  std::vector<char> chunk(1 << 16);
  // Reads until the end, reported as 0, or an error, reported as -1; after an error the text read
  // so far is returned. A chunk holds 65,536 bytes, so a body of 100,000 takes at least two reads.
  for (gssize read = 0; (read = g_input_stream_read(body.get(), chunk.data(), chunk.size(), nullptr,
                                                    nullptr)) > 0;) {
    text.append(chunk.data(), read);
  }
  return text;
}

NavigationKind kind_of(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return NavigationKind::kLink;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return NavigationKind::kForm;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return NavigationKind::kBackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return NavigationKind::kReload;
    default:
      return NavigationKind::kOther;
  }
}

// The text belongs to the action's request and must not be kept beyond the action.
const char* url_of(WebKitNavigationAction* action) {
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

NavigationCause cause_of(WebKitNavigationAction* action, bool new_window) {
  // The gesture flag is a gboolean, an int, which braces would refuse to narrow to bool without
  // the comparison.
  return {.kind = kind_of(webkit_navigation_action_get_navigation_type(action)),
          .user_gesture = webkit_navigation_action_is_user_gesture(action) != 0,
          .new_window = new_window};
}

// Sets up the process's default context, and is meant to run once, as a second call would connect
// the download handler again. The compiler option comes first because JavaScriptCore takes its
// options when it starts up.
WebKitWebContext* prepare_context() {
  // This process runs no script, and only holds a site's messages as JavaScript values. The web
  // process keeps its compiler.
  jsc_options_set_boolean(JSC_OPTIONS_USE_JIT, false);
  WebKitWebContext* context = webkit_web_context_get_default();
  const std::string scheme(kLocalScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_request, nullptr, nullptr);
  // The clipboard is open to secure pages only.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  // The local page's calls cross from its origin to this scheme's.
  const std::string call_scheme(kCallScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, call_scheme.c_str());
  // Such requests are then subject to CORS, so the answers to calls have to name the caller's
  // origin before the page may read them.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, call_scheme.c_str());
  // Otherwise a site shown in the window could save files without anyone being asked.
  connect(context, "download-started",
          [](WebKitWebContext*, WebKitDownload* download) { webkit_download_cancel(download); });
  return context;
}

void hand_over_to_automation(WebKitWebView* view, const PackageInfo& package) {
  WebKitWebContext* context = webkit_web_view_get_context(view);
  connect(context, "automation-started",
          [view, name = package.name](WebKitWebContext*, WebKitAutomationSession* session) {
            const Owned<WebKitApplicationInfo, webkit_application_info_unref> info(
                webkit_application_info_new());
            webkit_application_info_set_name(info.get(), name.c_str());
            webkit_automation_session_set_application_info(session, info.get());
            // The driver gets the existing view instead of a new one. WebKit wants a view that was
            // built as controlled by automation, which the constructor sees to.
            connect(session, "create-web-view", [view](WebKitAutomationSession*) { return view; });
          });
  webkit_web_context_set_automation_allowed(context, true);
}

}  // namespace

// The new widget's reference is floating; sinking it makes the view's owner here independent of
// the window that later contains it. The handlers below capture this object's address, so it must
// not be moved once built.
WebView::WebView(const WindowSetup& setup, WindowDelegate& delegate, Automation automation)
    : delegate_(delegate),
      view_(WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(
          WEBKIT_TYPE_WEB_VIEW, "web-context", prepare_context(), "is-controlled-by-automation",
          automation == Automation::kAllowed, nullptr)))) {
  if (automation == Automation::kAllowed) hand_over_to_automation(get(), setup.context.package);
  // Registered here and not with the local scheme, because the handler needs this object, while
  // serving assets needs none.
  webkit_web_context_register_uri_scheme(
      webkit_web_view_get_context(get()), std::string(kCallScheme).c_str(),
      [](WebKitURISchemeRequest* request, void* view) {
        static_cast<WebView*>(view)->receive_local_call(request);
      },
      this, nullptr);
  WebKitSettings* settings = webkit_web_view_get_settings(get());
  // A page that came back from the cache would have lost its subscriptions.
  webkit_settings_set_enable_page_cache(settings, false);
  // The page needs no GPU, and drawing through OpenGL leaves grey patches where a menu was.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Scripts go in at the start of a document, so they have to be installed before the first
  // navigation.
  install_scripts(setup);

  connect(
      get(), "decide-policy",
      [this](WebKitWebView*, WebKitPolicyDecision* decision,
             WebKitPolicyDecisionType type) -> gboolean { return decide_policy(decision, type); });
  // `window.open` asks for no policy decision.
  connect(get(), "create", [this](WebKitWebView*, WebKitNavigationAction* action) -> GtkWidget* {
    // The delegate decides what becomes of the address; the null tells WebKit that no view was
    // made for it.
    delegate_.new_window_requested(url_of(action), cause_of(action, true));
    return nullptr;
  });
  connect(get(), "web-process-terminated",
          [this](WebKitWebView*, WebKitWebProcessTerminationReason reason) {
            // Ended on purpose, the process has a navigation to make in its place.
            if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) delegate_.page_crashed();
          });
  connect(get(), "load-changed", [this](WebKitWebView*, WebKitLoadEvent event) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    // Until the commit the old page is still there and may call, so its URL stays in force up to
    // this point. It is replaced before the delegate hears of the new page.
    committed_url_ = url();
    // Only reaching the local page disarms the timer. If the site moves to another site in the
    // meantime, it has not let go, and the timer runs on.
    if (committed_url_ && is_local(*committed_url_)) insist_.reset();
    delegate_.page_replaced();
  });
}

void WebView::install_scripts(const WindowSetup& setup) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(get());
  // The manager keeps its own reference to a script, so the one from its creation is dropped at
  // once.
  const auto add = [&](WebKitUserScript* script) {
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  // The null lists neither limit nor exclude addresses: both scripts also run in the sites that
  // the window shows, though not in their subframes. This one runs in the page's own world.
  add(webkit_user_script_new(setup.initialization_script.c_str(),
                             WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  add(webkit_user_script_new_for_world(
      setup.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr));

  // Returning true promises an answer, which may come later. Neither signal is narrowed to a
  // handler name, as only one handler of each kind is registered.
  connect(content, "script-message-with-reply-received",
          [this](WebKitUserContentManager*, JSCValue* message,
                 WebKitScriptMessageReply* reply) -> gboolean {
            receive_call(message, reply);
            return true;
          });
  connect(content, "script-message-received",
          [this](WebKitUserContentManager*, WebKitJavascriptResult*) { begin_window_drag(); });
  // Registered after the signals are connected, so that no message can arrive unheard.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kCallHandlerName,
                                                                         kBridgeWorld);
  webkit_user_content_manager_register_script_message_handler_in_world(content, kDragHandlerName,
                                                                       kBridgeWorld);
}

void WebView::receive_call(JSCValue* message, WebKitScriptMessageReply* reply) {
  const uint64_t id = next_call_++;
  // The entry has to be in place before the message is passed on, in case the response comes
  // during that call. The context is kept as well, since the answer's value must be made in it
  // after the message is gone.
  pending_[id].reply.reset(webkit_script_message_reply_ref(reply));
  pending_[id].context.reset(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))));

  const Owned<char, g_free> text(jsc_value_to_string(message));
  receive_page_message(delegate_, committed_url_, text.get(), [this, id](std::string response) {
    // Taking the entry out releases the reply and its context once the answer is sent. The
    // callback holds only the id, and must run at most once, as a second run would find no entry.
    const PendingReply pending = std::move(pending_.extract(id).mapped());
    const Owned<JSCValue> value(jsc_value_new_string(pending.context.get(), response.c_str()));
    webkit_script_message_reply_return_value(pending.reply.get(), value.get());
  });
}

void WebView::receive_local_call(WebKitURISchemeRequest* request) {
  const auto origin = local_caller(request);
  if (!origin) return refuse(request, G_IO_ERROR_PERMISSION_DENIED, "only the local page calls");
  // A drag has no result to wait for and gets an empty answer at once, without reaching the
  // delegate.
  if (std::string_view(webkit_uri_scheme_request_get_path(request)) == "/drag") {
    begin_window_drag();
    return answer(request, "", "text/plain", {{"Access-Control-Allow-Origin", *origin}});
  }

  const uint64_t id = next_call_++;
  // The added reference keeps the request open after this handler returns, until the response
  // finishes it.
  local_calls_[id].reset(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  // The bridge gets both the committed page and the origin that the request itself named. The
  // callback copies the origin, because it can outlive this function.
  receive_page_call(delegate_, committed_url_, *origin, body_of(request),
                    [this, id, origin = *origin](std::string response) {
                      const auto call = local_calls_.extract(id);
                      answer(call.mapped().get(), response, "application/json",
                             {{"Access-Control-Allow-Origin", origin}});
                    });
}

void WebView::begin_window_drag() {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(get()));
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(window)));
  GdkModifierType buttons{};
  gdk_device_get_state(pointer, gtk_widget_get_window(window), nullptr, &buttons);
  // After a quick click the button is up again, and the window would stick to the pointer.
  if (!(buttons & GDK_BUTTON1_MASK)) return;
  int x = 0;
  int y = 0;
  // The position is relative to the root window, as the drag expects. No event is at hand here,
  // hence the current time.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(window), GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

// True means that the decision has been made here; false leaves it to WebKit, as for responses.
// The types that remain are navigations, which makes the cast below valid.
bool WebView::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Falls through to the refusal below: a link that asks for a new window is reported to the
    // delegate, and this view stays where it is.
    delegate_.new_window_requested(url_of(action), cause_of(action, true));
  } else if (delegate_.allow_navigation(url_of(action), cause_of(action, false))) {
    webkit_policy_decision_use(decision);
    return true;
  }
  webkit_policy_decision_ignore(decision);
  return true;
}

std::optional<Url> WebView::url() const {
  const char* text = webkit_web_view_get_uri(get());
  // There is no URL before the first load, nor when the text does not parse.
  return text ? Url::parse(text).ok() : std::nullopt;
}

Result<> WebView::navigate(const Url& url) {
  webkit_web_view_load_uri(get(), url.href().c_str());
  // True only on the way from a site to the local page. On the first load nothing has been
  // committed, and between local pages nobody resists, so neither arms the timer.
  const bool leaves_site = is_local(url) && committed_url_ && !is_local(*committed_url_);
  insist_.reset(leaves_site ? insist_on(url) : nullptr);
  // Success means only that the load was handed to WebKit, not that the page has arrived.
  return {};
}

// A navigation starts in the process of the page that it replaces, where a site can cancel it or
// hang. One that has not let go in time loses its process.
GSource* WebView::insist_on(const Url& url) {
  constexpr int kPatienceMs = 5000;
  GSource* timer = g_timeout_source_new(kPatienceMs);
  // The caller owns the returned reference, while the main loop holds its own. The address is
  // copied, as the URL may be gone when the timer fires.
  run_from(timer, [view = get(), href = url.href()] {
    // This end is reported as made by the API, so the delegate is not told of a crash. The load
    // that follows gets a new process.
    webkit_web_view_terminate_web_process(view);
    webkit_web_view_load_uri(view, href.c_str());
  });
  return timer;
}

void WebView::deliver_event(const PageEvent& event) {
  if (event.listeners.empty()) return;
  // The length -1 says that the script ends at its NUL. Without a callback, its result and any
  // error are dropped.
  webkit_web_view_evaluate_javascript(get(), event_script(event).c_str(), -1, kBridgeWorld, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace orvana
