#include "os/environment.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>

#include <unistd.h>

namespace orvana {
namespace {

// The values that the own variables had when they were first set. Written only before threads
// start, read afterwards.
std::map<std::string, std::optional<std::string>, std::less<>>& given_values() {
  static std::map<std::string, std::optional<std::string>, std::less<>> values;
  return values;
}

}  // namespace

void set_own_variable(const std::string& name, const std::string& value) {
  if (!given_values().contains(name)) {
    const char* given = std::getenv(name.c_str());
    given_values().emplace(name, given ? std::optional<std::string>(given) : std::nullopt);
  }
  ::setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::string> given_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text = *entry;
    if (!given_values().contains(text.substr(0, text.find('=')))) entries.emplace_back(text);
  }
  for (const auto& [name, value] : given_values()) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

}  // namespace orvana
