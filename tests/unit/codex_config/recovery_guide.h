#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codex_config/home_fixture.h"

// Following docs/recovery.md as a user would.

namespace orvana {

const std::string& recovery_guide();

// Runs the commands that stand in the guide under "Keep a copy" and then under these headings.
void follow_guide(const TestHome& home, const std::vector<std::string>& headings);

// The steps of "Undo an interrupted change", for every journal of the home.
void undo_interrupted_change(const TestHome& home);

}  // namespace orvana
