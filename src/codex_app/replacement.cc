#include "codex_app/replacement.h"

#include <algorithm>
#include <array>
#include <utility>

#include <unistd.h>

#include "base/atomic_files.h"
#include "base/crypto.h"
#include "base/record.h"

namespace orvana {
namespace {

// Where a replacement that cannot exchange puts the old item while the new one moves in.
constexpr std::string_view kAside = "previous";

struct WorkspaceNote {
  uint64_t process = 0;
  std::string workspace;
  std::optional<std::string> target;

  static void fields(auto& self, auto&& field) {
    field("process", self.process);
    field("workspace", self.workspace);
    field("target", self.target);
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
  // A note names what the next start removes and moves into place: it is the user's alone.
  constexpr std::string_view kNoteFailure = "记录工作目录失败 ({}): {}";
  TRY(files.create_directories(journal, Access::kOwnerOnly).context(kNoteFailure, journal));
  TRY(atomic_write_bytes_with_mode(files, note, to_json_text(record), Access::kOwnerOnly)
          .context(kNoteFailure, note));
  if (auto made = files.create_directory(path, Access::kOwnerOnly); !made) {
    files.remove_file(note).ignore();
    const std::errc error = static_cast<std::errc>(made.error().value());
    const bool is_refused =
        error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
    return fail("无法写入{}{} ({}): {}", place, is_refused ? "，请确认当前用户有权修改该目录" : "",
                parent, error_text(made.error()));
  }
  return NotedWorkspace(files, std::move(path), std::move(note));
}

NotedWorkspace::NotedWorkspace(NotedWorkspace&& other) noexcept
    : files_(std::exchange(other.files_, nullptr)),
      path_(std::move(other.path_)),
      note_(std::move(other.note_)) {}

NotedWorkspace::~NotedWorkspace() {
  // The note goes last: while the workspace is there, it says whose it is.
  if (files_ && files_->remove_all(path_)) files_->remove_file(note_).ignore();
}

Result<Replacement> Replacement::begin(FileSystem& files, const Path& journal, const Path& target,
                                       PathExchange exchange) {
  const Path directory = target.parent_path();
  auto workspace = TRY(NotedWorkspace::create(files, journal, directory,
                                              NotedWorkspace::Kind::kInstall, "安装位置", target));
  return Replacement(files, target, std::move(workspace), std::move(exchange));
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

void finish_noted_workspaces(FileSystem& files, const Path& journal,
                             const std::function<bool(int64_t process)>& is_running) {
  const auto names = files.list(journal);
  if (!names) return;
  for (const std::string& name : *names) {
    if (name.starts_with('.') || !name.ends_with(".json")) continue;
    const Path note = journal / name;
    const auto text = files.read(note);
    if (!text) continue;
    const auto record = from_json_text<WorkspaceNote>(*text);
    // A damaged note names nothing to trust.
    if (!record || !names_its_own_workspace(note, record->workspace)) {
      files.remove_file(note).ignore();
      continue;
    }
    const auto process = static_cast<int64_t>(record->process);
    if (is_running(process)) continue;
    const Path workspace = record->workspace;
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
}

}  // namespace orvana
