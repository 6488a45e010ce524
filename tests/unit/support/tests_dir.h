#pragma once

#include <string>

namespace orvana {

// The tree's tests/ folder, with no slash at its end. It is compiled into one file alone, so that
// the objects of every other test are the same in any clone of the tree.
const std::string& tests_dir();

}  // namespace orvana
