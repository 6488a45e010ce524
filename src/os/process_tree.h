#pragma once

#include <string>

#include "os/child_process.h"

namespace orvana {

// A child that starts processes in sessions of their own, where killing its group does not reach.
// They are traced by their descent and, for when that trail is cut, by a variable that they
// inherit. Tracing looks through the system's processes, which takes milliseconds; on a system that
// does not list them, the group is all there is. Dropping the tree kills it. Any thread may call.
class ProcessTree {
 public:
  static IoResult<ProcessTree> spawn(ProcessOptions options);

  ProcessTree(ProcessTree&&) = default;
  ~ProcessTree() { kill(); }

  ChildProcess& root() { return root_; }

  // Whether any of it runs outside the child's session.
  bool has_detached_process() const;
  // The processes that the child's session detached itself get a moment to tidy up after what they
  // ran. Everything else ends at once.
  void kill() const;

 private:
  ProcessTree(ChildProcess root, std::string mark)
      : root_(std::move(root)), mark_(std::move(mark)) {}

  ChildProcess root_;
  std::string mark_;
};

}  // namespace orvana
