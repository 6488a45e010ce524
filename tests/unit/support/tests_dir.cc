/*
 * Builds the path once, on first use, from a macro that the build must define.
 */
#include "support/tests_dir.h"

namespace orvana {

const std::string& tests_dir() {
  static const std::string path = ORVANA_TESTS_DIR;
  return path;
}

}  // namespace orvana
