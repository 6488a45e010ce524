#include "codex_config/environment.h"

namespace orvana {

EnvironmentChanges codex_environment(const Path& codex_home, bool direct_connection) {
  EnvironmentChanges environment{{"CODEX_HOME", codex_home.native()}};
  if (direct_connection) {
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "https_proxy",
                             "all_proxy", "NODE_USE_ENV_PROXY"}) {
      environment[name] = std::nullopt;
    }
  }
  return environment;
}

void remove_api_variables(EnvironmentChanges& environment) {
  for (const char* name : {"OPENAI_API_KEY", "CODEX_API_KEY", "OPENAI_BASE_URL"}) {
    environment[name] = std::nullopt;
  }
}

}  // namespace orvana
