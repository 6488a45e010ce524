#pragma once

#include <string>
#include <vector>

namespace orvana {

// Sets a variable for this process and for the helper processes that its libraries start, such as
// the web view's. The programs that this process starts itself, and the program that it restarts
// as, get the variable as it was given to this process, or none. Call it before any thread is
// started.
void set_own_variable(const std::string& name, const std::string& value);

// This process's environment as it was given, each entry "NAME=value".
std::vector<std::string> given_environment();

}  // namespace orvana
