#include "os/process_tree.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>

#include "base/crypto.h"
#include "base/text.h"

namespace orvana {
namespace {

constexpr const char* kMarkVariable = "ORVANA_PROCESS_TREE";
constexpr Duration kTimeToTidyUp{500};

struct Process {
  char state = 0;
  pid_t parent = 0;
  pid_t session = 0;
  unsigned long long started = 0;

  bool has_ended() const { return state == 'Z' || state == 'X'; }
};
using Processes = std::map<pid_t, Process>;

std::string read_about(pid_t id, std::string_view subject) {
  return FileSystem().read(fmt::format("/proc/{}/{}", id, subject)).value_or("");
}

std::optional<Process> find_process(pid_t id) {
  // The fields follow the program's name, which is in parentheses and may hold anything.
  const std::string line = read_about(id, "stat");
  const size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  Process process;
  const int count =
      std::sscanf(&line[name_end],
                  ") %c %d %*s %d %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu",
                  &process.state, &process.parent, &process.session, &process.started);
  return count == 4 ? std::optional(process) : std::nullopt;
}

// Its id alone may have passed to a stranger.
bool is_running(const Processes::value_type& known) {
  const auto now = find_process(known.first);
  return now && now->started == known.second.started && !now->has_ended();
}

// Adds the processes that belong with those of `tree`, and tells whether there were any.
bool grow(Processes& tree, pid_t root, std::string_view mark) {
  const auto first = find_process(root);
  if (!first) return false;
  const size_t known = tree.size();
  tree.emplace(root, *first);
  for (const std::string& name : FileSystem().list("/proc").value_or(std::vector<std::string>())) {
    if (!is_ascii_digit(name.front())) continue;
    const pid_t id = std::stoi(name);
    const auto process = tree.contains(id) ? std::nullopt : find_process(id);
    if (!process || process->has_ended() || process->started < first->started) continue;
    if (tree.contains(process->parent) || tree.contains(process->session) ||
        read_about(id, "environ").contains(mark)) {
      tree.emplace(id, *process);
    }
  }
  return tree.size() > known;
}

void signal_all(const Processes& processes, int signal) {
  for (const auto& [id, process] : processes) ::kill(id, signal);
}

// All are halted before any is killed: a halted process starts no other, and a shell cannot go on
// to its next command when the present one dies.
Processes halt(Processes tree, pid_t root, std::string_view mark) {
  while (grow(tree, root, mark)) signal_all(tree, SIGSTOP);
  return tree;
}

}  // namespace

IoResult<ProcessTree> ProcessTree::spawn(ProcessOptions options) {
  std::string mark = random_uuid();
  options.environment[kMarkVariable] = mark;
  ChildProcess root = TRY(ChildProcess::spawn(options));
  return ProcessTree(std::move(root), std::move(mark));
}

bool ProcessTree::has_detached_process() const {
  Processes tree;
  while (grow(tree, root_.id(), mark_)) continue;
  return std::ranges::any_of(tree,
                             [&](const auto& each) { return each.second.session != root_.id(); });
}

void ProcessTree::kill() const {
  const pid_t root = root_.id();
  if (root == 0) return;

  const Processes tree = halt({}, root, mark_);
  Processes spared;
  for (const auto& [id, process] : tree) {
    const auto parent = tree.find(process.parent);
    if (process.session != root && parent != tree.end() && parent->second.session == root) {
      spared.emplace(id, process);
    } else {
      ::kill(id, SIGKILL);
    }
  }
  root_.kill();
  if (spared.empty()) return;

  signal_all(spared, SIGTERM);
  signal_all(spared, SIGCONT);
  const Deadline deadline = deadline_after(kTimeToTidyUp);
  do {
    sleep_for(Duration(2), {}).ignore();
    std::erase_if(spared, std::not_fn(is_running));
  } while (!spared.empty() && time_until(deadline) > Duration::zero());
  signal_all(halt(spared, root, mark_), SIGKILL);
}

}  // namespace orvana
