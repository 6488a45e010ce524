/*
 * Carries out the commands whose names begin with kPluginPrefix. Shell::call checks access first
 * and then comes here, where the rest of the name selects a handler whose result becomes the
 * outcome; an empty optional makes the caller report the command as not found. The subscriptions
 * kept in listeners_ are what Shell::emit looks up, and no lock guards them, so all of this
 * belongs on the main thread.
 */
#include "manifest/access.h"
#include "shell/shell.h"

namespace orvana {

std::optional<CommandOutcome> Shell::run_plugin_command(const CommandCall& call) {
  const auto answer = [](const auto& value) { return RawJson{to_json_text(value)}; };
  // Relies on the caller's starts_with check: substr throws when the text is shorter than the
  // prefix.
  const std::string_view name = std::string_view(call.command).substr(kPluginPrefix.size());

  if (name == "event|listen") return to_outcome(listen(call));
  if (name == "event|unlisten") return to_outcome(unlisten(call));
  if (name == "event|emit") return to_outcome(emit_from_page(call, context_.main_window.label));
  if (name == "event|emit_to") return to_outcome(emit_to(call));
  if (name == "opener|open_url") return to_outcome(open_url(call));
  if (name == "opener|reveal_item_in_dir") return to_outcome(reveal_item_in_dir(call));
  if (name == "app|name") return answer(context_.package.name);
  if (name == "app|version") return answer(context_.package.version);
  if (name == "app|identifier") return answer(context_.product.identifier);
  if (name == "app|bundle_type") return answer(context_.package.bundle_type);
  if (name == "window|title") return answer(context_.main_window.title);
  return std::nullopt;
}

Result<uint64_t> Shell::listen(const CommandCall& call) {
  std::string event = TRY(call.argument<std::string>("event"));
  // The number moves on only after the insertion, so a call with a bad argument uses none up.
  // Numbers are not reused, even once page_replaced has emptied the map, so a late unlisten cannot
  // hit a newer subscription.
  listeners_.emplace(next_listener_, std::move(event));
  return next_listener_++;
}

Result<> Shell::unlisten(const CommandCall& call) {
  // Erasing an unknown id does nothing, so a second unlisten for the same one succeeds too.
  listeners_.erase(TRY(call.argument<uint64_t>("eventId")));
  return {};
}

Result<> Shell::emit_from_page(const CommandCall& call, std::string_view target) {
  std::string event = TRY(call.argument<std::string>("event"));
  const auto payload = TRY(call.argument<std::optional<Json>>("payload"));
  // An event for any other label is dropped, yet the call succeeds.
  if (target == context_.main_window.label) emit(std::move(event), {to_json_text(payload)});
  return {};
}

Result<> Shell::emit_to(const CommandCall& call) {
  return emit_from_page(call, TRY(call.argument<std::string>("target")));
}

Result<> Shell::open_url(const CommandCall& call) {
  const std::string text = TRY(call.argument<std::string>("url"));
  return opener_.open_url(TRY(check_opener_scope(text)));
}

// Only the directory goes to the opener, which would run or open the item itself.
Result<> Shell::reveal_item_in_dir(const CommandCall& call) {
  const Path item = TRY(call.argument<std::string>("path"));
  // Links are resolved before the parent is taken: if /a/link points to /b/file, /b is opened and
  // not /a.
  return opener_.open_path(TRY(files_.canonical(item).context("{}: {}", item)).parent_path());
}

}  // namespace orvana
