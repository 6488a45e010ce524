#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "codex_config/context.h"
#include "model_capabilities/policy.h"

namespace orvana {

// The key that may be sent to the relay and its services on a phone's behalf: the bound one, else
// the one in auth.json of a home that is on the relay. Never the user's own.
std::optional<std::string> find_relay_key(const CodexContext& context, const Path& home);

// The CODEX_HOME for a turn that comes from a phone, set up for the relay, the bound key and
// `model`. It is the home in use when that runs on a relay key already, and else a home of its own
// inside it, so that no login is rewritten for a turn. Without any key it is the home in use,
// untouched. A home that is already right is not written.
Result<Path> prepare_remote_codex_home_with_capabilities(
    CodexContext& context, CustomHome custom, std::optional<std::string_view> model,
    std::span<const std::string> available_models, ModelRecords records);

// Where a phone's Codex, which runs in `phone_home`, must not look.
struct PhonePlaces {
  // Each whole, whatever is made in it later.
  std::vector<Path> hidden;
  // What a hidden place holds that the turn needs: its own home.
  std::vector<Path> shown;
};

// Every other home that the application knows or has known (`former`, absolute paths), whose
// logins are the user's and whose backups hold snapshots of them; the backups of the phone's own
// home, which are made now if they are missing, so that none can appear while the turn runs; the
// application's settings; and other tools' keys, which a turn that has no network has no use for.
Result<PhonePlaces> hidden_from_phone(const CodexContext& context, CustomHome custom,
                                      std::span<const std::string> former, const Path& phone_home);

}  // namespace orvana
