#pragma once

#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "base/secret_filter.h"
#include "model_capabilities/policy.h"
#include "net/http.h"
#include "remote_artifact/reply_artifacts.h"
#include "remote_types/messages.h"

namespace orvana {

struct FastRequest {
  std::string relay_url;
  std::string key;
  // A refusal is quoted only in part, and so masked before it is cut.
  const SecretFilter& secrets;
  NetworkSettings network;
  std::string model;
  ResponsesRequestDecision decision;
  // The chat's history, and last the request itself.
  std::vector<FastChatTurn> input;
};

struct FastAnswer {
  // All that the model wrote.
  std::string text;
  // Of an answer that broke off, only the files whose end arrived.
  std::vector<ExtractedCodeArtifact> files;
  // Why some of the answer is missing.
  std::optional<std::string> shortfall;
};

// One streamed request to the relay, never repeated. It fails when nothing usable came of it.
Result<FastAnswer> ask_relay(const FastRequest& request, const ProgressSink& progress,
                             std::stop_token cancelled);

}  // namespace orvana
