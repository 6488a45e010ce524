#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/file_system.h"
#include "os/exclusive_rename.h"

namespace orvana {

// A directory for one process's work, noted in a journal (a directory of small records) before it
// is made, so that when the process is killed the next start knows it for its own. It goes away,
// and its note with it, with the object.
class NotedWorkspace {
 public:
  // What the workspace is for, which its name tells.
  enum class Kind { kInstall, kMount, kVersionCheck };

  // `place` names the parent in a failure to make the directory there, as the user knows it; a
  // failure to note it names the note. `target` is the place that the work may empty for a moment,
  // as a replacement does.
  static Result<NotedWorkspace> create(FileSystem& files, const Path& journal, const Path& parent,
                                       Kind kind, std::string_view place,
                                       std::optional<Path> target = std::nullopt);

  NotedWorkspace(NotedWorkspace&& other) noexcept;
  ~NotedWorkspace();

  const Path& path() const { return path_; }
  // Leaves the directory and its note where they are, for the next start.
  void keep() { files_ = nullptr; }

 private:
  friend class Replacement;

  void remove(FileSystem& files) const;

  NotedWorkspace(FileSystem& files, Path path, Path note, std::optional<Path> target)
      : files_(&files),
        path_(std::move(path)),
        note_(std::move(note)),
        target_(std::move(target)) {}

  FileSystem* files_;
  Path path_;
  Path note_;
  std::optional<Path> target_;
};

// Puts a new file or bundle in the place of another. The new one is made in a workspace beside its
// place, and swapped in with one exchange of names where the platform has one, so that something
// is in the place whenever the process may die.
class Replacement {
 public:
  // The target need not exist, but its directory must be one that can be written.
  static Result<Replacement> begin(FileSystem& files, const Path& journal, const Path& target,
                                   PathExchange exchange = exchange_paths);

  // The replacement that the program which this process ran before it became the new item left to
  // it (`hand_over`): its note names this process. Nullopt when there is none.
  static std::optional<Replacement> handed_over(FileSystem& files, const Path& journal,
                                                int64_t process,
                                                PathExchange exchange = exchange_paths);

  // An empty directory in which to make the new item.
  const Path& workspace() const { return workspace_.path(); }
  const Path& target() const { return target_; }

  // `item` is in the workspace. After a failure the old one is still in its place; when even that
  // cannot be done, it is kept where the message says, and the next start puts it back.
  Result<> commit(const Path& item);

  // Leaves `item`, in the workspace, to be started from there while the old one stays in its
  // place: the note says so, and it and the workspace stay. Once it is up, the new item marks that
  // (`up_mark`) and commits itself (`commit_tried`); a start that finds a tried item that never
  // came up removes it with the workspace.
  Result<> hand_over(const Path& item);
  // The item that was handed over, or nullopt.
  const std::optional<Path>& tried_item() const { return tried_; }
  // A file that exists once the tried item is up.
  Path up_mark() const;
  Result<> commit_tried();

 private:
  Replacement(FileSystem& files, Path target, NotedWorkspace workspace, PathExchange exchange,
              std::optional<Path> tried = std::nullopt)
      : files_(files),
        target_(std::move(target)),
        workspace_(std::move(workspace)),
        exchange_(std::move(exchange)),
        tried_(std::move(tried)) {}

  FileSystem& files_;
  Path target_;
  NotedWorkspace workspace_;
  PathExchange exchange_;
  std::optional<Path> tried_;
};

// Ends the work of the processes that noted it in `journal` and are gone, which `is_running` tells:
// a place that a replacement left empty gets its old item back, then the workspace and its note are
// removed. Nothing that was not noted is touched, and failures are ignored. True when among them
// was an item that was handed over and never came up.
bool finish_noted_workspaces(FileSystem& files, const Path& journal,
                             const std::function<bool(int64_t process)>& is_running);

}  // namespace orvana
