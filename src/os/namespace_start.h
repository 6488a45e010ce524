#pragma once

#include <array>
#include <optional>

#include <sys/types.h>

#include "base/file_system.h"

// Private to this folder: the start of a child that ends with the thread that starts it.

namespace orvana {

struct NamespaceStart {
  // Absolute or relative to the working directory: no search, and no shell for a file that the
  // system cannot run.
  const char* program;
  char* const* arguments;
  char* const* environment;
  // Or null.
  const char* directory;
  // The descriptors to become its standard streams; -1 for none.
  std::array<int, 3> streams;
};

// Starts the program as the first process of a process namespace of its own, in a user namespace
// in which it keeps its user and group, and in a session of its own. When the thread that called
// this ends, also by a kill of this process, the child is killed, and with it every process that
// it started. Nullopt where the system makes no such namespaces for this user; then nothing ran.
IoResult<std::optional<pid_t>> start_in_own_namespace(const NamespaceStart& start);

}  // namespace orvana
