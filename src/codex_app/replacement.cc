#include "codex_app/replacement.h"

#include <algorithm>
#include <array>
#include <utility>

#include <unistd.h>

#include "base/atomic_files.h"
#include "base/crypto.h"
#include "base/record.h"
#include "base/text.h"

namespace orvana {
namespace {

// Where a replacement that cannot exchange puts the old item while the new one moves in.
constexpr std::string_view kAside = "previous";
// What a tried item makes in its workspace once it is up. A watcher of another process looks for
// it, and so does the next start: the name is shared with the programs of other versions.
constexpr std::string_view kUpMark = "up";

struct WorkspaceNote {
  uint64_t process = 0;
  std::string workspace;
  std::optional<std::string> target;
  // The new item, in the workspace, that is being started in the target's place.
  std::optional<std::string> trial;
  // When the process started, in this run of the computer: its id alone may be given again.
  std::optional<std::string> started;

  static void fields(auto& self, auto&& field) {
    field("process", self.process);
    field("workspace", self.workspace);
    field("target", self.target);
    field("trial", self.trial, Absent::kOmitted);
    field("started", self.started, Absent::kOmitted);
  }
};

bool exists(FileSystem& files, const Path& path) {
  return !is_not_found(files.status(path, Links::kKeep));
}

// What the workspaces of this program are called, by their kind: one of these and the random id of
// their note. A note that names anything else, however it came to be, is not trusted.
constexpr std::array<std::string_view, 3> kWorkspacePrefixes = {".orvana-install-", "mount-",
                                                                ".orvana-version-check-"};

bool names_its_own_workspace(const Path& note, const Path& workspace) {
  const std::string name = workspace.filename().native();
  return workspace.is_absolute() && std::ranges::any_of(kWorkspacePrefixes, [&](auto prefix) {
           return name == fmt::format("{}{}", prefix, note.stem().native());
         });
}

// This process's start in this run of the computer; empty when that cannot be read.
std::string start_of_this_process(FileSystem& files) {
  const auto boot = files.read("/proc/sys/kernel/random/boot_id");
  const auto stat = files.read("/proc/self/stat");
  if (!boot || !stat) return {};
  // The name, in brackets, may hold spaces; the start is the 20th field after it.
  const auto fields = split(std::string_view(*stat).substr(stat->rfind(')') + 1), ' ');
  constexpr size_t kStart = 20;
  if (fields.size() <= kStart) return {};
  return fmt::format("{} {}", trim(*boot), fields[kStart]);
}

// A note that names anything but its own workspace, and an item in it, is not trusted.
std::optional<WorkspaceNote> read_note(FileSystem& files, const Path& note) {
  const auto text = files.read(note);
  if (!text) return std::nullopt;
  auto record = from_json_text<WorkspaceNote>(*text);
  const bool is_sound = record && names_its_own_workspace(note, record->workspace) &&
                        (!record->trial || (record->target && Path(*record->trial).parent_path() ==
                                                                  Path(record->workspace)));
  if (!is_sound) {
    files.remove_file(note).ignore();
    return std::nullopt;
  }
  return std::move(*record);
}

Result<> write_note(FileSystem& files, const Path& note, const WorkspaceNote& record) {
  // A note names what the next start removes and moves into place: it is the user's alone.
  TRY(atomic_write_bytes_with_mode(files, note, to_json_text(record), Access::kOwnerOnly)
          .context("记录工作目录失败 ({}): {}", note));
  return {};
}

}  // namespace

Result<NotedWorkspace> NotedWorkspace::create(FileSystem& files, const Path& journal,
                                              const Path& parent, Kind kind, std::string_view place,
                                              std::optional<Path> target) {
  const std::string id = random_uuid();
  Path path = parent / fmt::format("{}{}", kWorkspacePrefixes[std::to_underlying(kind)], id);
  Path note = journal / (id + ".json");
  const WorkspaceNote record{.process = static_cast<uint64_t>(::getpid()),
                             .workspace = path.native(),
                             .target = target.transform([](const Path& p) { return p.native(); })};
  TRY(files.create_directories(journal, Access::kOwnerOnly)
          .context("记录工作目录失败 ({}): {}", journal));
  TRY(write_note(files, note, record));
  if (auto made = files.create_directory(path, Access::kOwnerOnly); !made) {
    files.remove_file(note).ignore();
    const std::errc error = static_cast<std::errc>(made.error().value());
    const bool is_refused =
        error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
    return fail("无法写入{}{} ({}): {}", place, is_refused ? "，请确认当前用户有权修改该目录" : "",
                parent, error_text(made.error()));
  }
  return NotedWorkspace(files, std::move(path), std::move(note), std::move(target));
}

NotedWorkspace::NotedWorkspace(NotedWorkspace&& other) noexcept
    : files_(std::exchange(other.files_, nullptr)),
      path_(std::move(other.path_)),
      note_(std::move(other.note_)),
      target_(std::move(other.target_)) {}

NotedWorkspace::~NotedWorkspace() {
  if (files_) remove(*files_);
}

void NotedWorkspace::remove(FileSystem& files) const {
  // The note goes last: while the workspace is there, it says whose it is.
  if (files.remove_all(path_)) files.remove_file(note_).ignore();
}

Result<Replacement> Replacement::begin(FileSystem& files, const Path& journal, const Path& target,
                                       PathExchange exchange) {
  const Path directory = target.parent_path();
  auto workspace = TRY(NotedWorkspace::create(files, journal, directory,
                                              NotedWorkspace::Kind::kInstall, "安装位置", target));
  return Replacement(files, target, std::move(workspace), std::move(exchange));
}

std::optional<Replacement> Replacement::handed_over(FileSystem& files, const Path& journal,
                                                    int64_t process, PathExchange exchange) {
  const auto names = files.list(journal);
  if (!names) return std::nullopt;
  for (const std::string& name : *names) {
    if (name.starts_with('.') || !name.ends_with(".json")) continue;
    const Path note = journal / name;
    auto record = read_note(files, note);
    if (!record || !record->trial || std::cmp_not_equal(record->process, process) ||
        record->started.value_or("").empty() || record->started != start_of_this_process(files)) {
      continue;
    }
    // It stays until the tried item commits itself, whatever becomes of this process.
    NotedWorkspace workspace(files, record->workspace, note, *record->target);
    workspace.keep();
    return Replacement(files, *record->target, std::move(workspace), std::move(exchange),
                       Path(*record->trial));
  }
  return std::nullopt;
}

Result<> Replacement::hand_over(const Path& item) {
  const WorkspaceNote record{.process = static_cast<uint64_t>(::getpid()),
                             .workspace = workspace().native(),
                             .target = target_.native(),
                             .trial = item.native(),
                             .started = start_of_this_process(files_)};
  TRY(write_note(files_, workspace_.note_, record));
  workspace_.keep();
  tried_ = item;
  return {};
}

Path Replacement::up_mark() const {
  return workspace() / kUpMark;
}

Result<> Replacement::commit_tried() {
  if (!tried_) return fail("no item was handed over");
  TRY(files_.write(up_mark(), "", Access::kOwnerOnly).context("{}: {}", up_mark()));
  TRY(commit(*tried_));
  // The old item leaves with it.
  workspace_.remove(files_);
  return {};
}

Result<> Replacement::commit(const Path& item) {
  // A file, or a place that is empty, is replaced in one step. A directory is exchanged with the
  // new one, and the old one leaves with the workspace.
  const bool is_directory = files_.is_directory(target_);
  if (is_directory) {
    auto exchanged = exchange_(item, target_);
    if (exchanged) {
      files_.sync_directory(target_.parent_path()).ignore();
      return {};
    }
    if (!is_unsupported(exchanged.error())) {
      return fail("替换应用失败 ({}): {}", target_, exchanged.error().message());
    }
  }
  // Where names cannot be exchanged the old one steps aside first. The note names the target, so
  // a start after a kill between the two steps puts the old one back.
  const Path aside = workspace() / kAside;
  if (is_directory) TRY(files_.rename(target_, aside).context("替换应用失败 ({}): {}", target_));
  auto moved = files_.rename(item, target_).context("替换应用失败 ({}): {}", target_);
  if (moved) {
    // The new one is in place whether or not this works.
    files_.sync_directory(target_.parent_path()).ignore();
  } else if (is_directory && !files_.rename(aside, target_)) {
    workspace_.keep();
    return fail("{}；原应用保留在 {}，请手动移回原位", moved.error(), aside);
  }
  return moved;
}

bool finish_noted_workspaces(FileSystem& files, const Path& journal,
                             const std::function<bool(int64_t process)>& is_running) {
  bool tried_and_failed = false;
  const auto names = files.list(journal);
  if (!names) return false;
  for (const std::string& name : *names) {
    if (name.starts_with('.') || !name.ends_with(".json")) continue;
    const Path note = journal / name;
    const auto record = read_note(files, note);
    if (!record || is_running(static_cast<int64_t>(record->process))) continue;
    const Path workspace = record->workspace;
    // The old item never left its place: whatever the tried one did, it goes with the workspace.
    if (record->trial && exists(files, workspace) && !exists(files, workspace / kUpMark)) {
      tried_and_failed = true;
    }
    if (record->target) {
      const Path target = *record->target;
      const Path aside = workspace / kAside;
      if (!exists(files, target) && exists(files, aside)) {
        if (!rename_and_flush(files, aside, target)) continue;
      }
    }
    if (files.remove_all(workspace)) files.remove_file(note).ignore();
  }
  remove_leftover_temporary_files(files, journal, is_running);
  return tried_and_failed;
}

}  // namespace orvana
