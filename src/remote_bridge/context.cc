/*
 * Checks that the relay key now in use still belongs to the scope noted when the message arrived,
 * and fails the request otherwise.
 */
#include "remote_bridge/context.h"

#include "codex_config/homes.h"
#include "codex_config/inspection.h"
#include "model_capabilities/policy.h"

namespace orvana {

Result<> BridgeRuntimeContext::ensure_credential_scope(
    const Product& product, const std::optional<std::string>& key) const {
  // Without a noted scope any key passes, even a missing one; with a scope, a missing key fails.
  if (!credential_scope) return {};
  if (key && orvana::credential_scope(product.relay_url, *key) == credential_scope) return {};
  return fail("任务等待期间中转凭证已改变；旧模型能力未用于新凭证，请重新发送任务。");
}

Result<> BridgeRuntimeContext::ensure_current_credential(const CodexContext& codex) const {
  const Path home = TRY(resolve_codex_home(codex, custom_codex_home));
  return ensure_credential_scope(codex.product, TRY(read_bound_or_active_key(codex, home)));
}

}  // namespace orvana
