#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codex_config/home_fixture.h"

// Following docs/recovery.md as a user would.

namespace orvana {

const std::string& recovery_guide();
// The same guide for those who read Chinese, which is the language of the messages that point to
// it.
const std::string& chinese_recovery_guide();

// Checks that both guides list the message as it stands.
void expect_listed(const std::string& message);

// Runs the commands that stand in the guide under "Keep a copy" and then under these headings.
void follow_guide(const TestHome& home, const std::vector<std::string>& headings);

}  // namespace orvana
