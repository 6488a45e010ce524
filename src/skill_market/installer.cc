/*
 * Installs, updates and uninstalls skills by renaming whole directories, and keeps a journal so
 * that an interrupted run can be finished later. A change is first noted as leftovers in the
 * records file, then made on disk, then settled by saving the new records. `recovered_records`
 * reads that file before a listing, install or uninstall and works off what is noted. Packages
 * wait in `prepared_` under their token between preparation and discard. Manifests decide whether
 * a directory is still the installer's to move or delete.
 */
#include "skill_market/installer.h"

#include <algorithm>

#include "base/crypto.h"
#include "skill_market/name_conflicts.h"
#include "skill_market/records_file.h"

namespace orvana {
namespace {

using Missing = InstallerFiles::Missing;

// The pointer leads into `records` and holds only while that vector is unchanged. An unknown id
// gives null.
const Record* find_record(const std::vector<Record>& records, const std::string& id) {
  const auto has_id = [&](const Record& record) { return record.installed.id == id; };
  const auto found = std::ranges::find_if(records, has_id);
  return found == records.end() ? nullptr : &*found;
}

std::vector<Record> without_record(std::vector<Record> records, const std::string& id) {
  std::erase_if(records, [&](const Record& record) { return record.installed.id == id; });
  return records;
}

// Any answer but "not found" counts as existing, so a path that cannot be examined is treated as
// occupied. The link itself is examined, so a dangling link exists too.
bool exists(const InstallerFiles& files, const Path& path) {
  return !is_not_found(files.unchecked().status(path, Links::kKeep));
}

// A cheap look that compares no contents: a directory whose SKILL.md was edited is still
// `kPresent`. `verify_record` is the full comparison.
SkillFileState installed_file_state(const InstallerFiles& files, const Record& record) {
  if (!exists(files, record.path())) return SkillFileState::kMissing;
  return files.regular_file(record.path() / kSkillFile) ? SkillFileState::kPresent
                                                        : SkillFileState::kUnverified;
}

// Succeeds when the directory is still exactly what was installed.
Result<> verify_record(const InstallerFiles& files, const Record& record) {
  const Path root = TRY(files.directory(record.root()));
  // `files.directory` answers the resolved root, so a root that now leads somewhere else than when
  // it was recorded is caught here.
  if (root / record.installed.name != record.path()) return fail("安装记录路径不一致，已停止操作");
  if (TRY(manifest(files, record.path())) != record.record_manifest()) {
    return fail("已安装技能被修改或含用户新增文件/目录，不能更新或卸载");
  }
  return {};
}

// Succeeds when the candidate is beyond doubt the installed skill, in whatever version.
Result<> matching_update(const Prepared& package, const Candidate& candidate,
                         const InstalledSkill& installed) {
  const PreparedInstall& offer = package.prepared_install;
  if (offer.skill.identity != installed.skill.identity) {
    return fail("更新包来源、远端标识或命名空间与原技能不一致");
  }
  if (candidate.summary.name != installed.name) return fail("更新候选 name 与原技能不一致");
  // The same candidate id settles it. With another id, the name must occur exactly once in the
  // package; two candidates of that name leave it open which one is meant.
  if (candidate.summary.id != installed.candidate_id &&
      std::ranges::count(offer.candidates, installed.name, &SkillCandidate::name) != 1) {
    return fail("更新包存在多个同名候选，无法确认原技能");
  }
  return {};
}

// `root` must be the resolved directory, because `verify_record` later compares it with a newly
// resolved one. An update keeps the id and the time of installation and takes the rest from the
// package.
Result<Record> make_record(const Prepared& package, const Candidate& candidate, const Path& root,
                           const Record* updated, UnixSeconds now) {
  const std::string root_text = TRY(path_string(root));
  const Manifest& tree = candidate.source_manifest;
  return Record{.installed = {.id = updated ? updated->installed.id : random_uuid(),
                              .skill = package.prepared_install.skill,
                              .candidate_id = candidate.summary.id,
                              .name = candidate.summary.name,
                              .install_root = root_text,
                              .install_path = root / candidate.summary.name,
                              .installed_at = updated ? updated->installed.installed_at : now,
                              .updated_at = now,
                              .archive_sha256 = package.prepared_install.archive_sha256,
                              .files = tree.files,
                              .file_state = SkillFileState::kPresent},
                .directories = tree.directories,
                .executable_files = tree.executable_files};
}

// Puts a directory back after the failure `error`, and answers what the user is to be told.
std::unexpected<std::string> rollback_rename(const InstallerFiles& files, const Path& from,
                                             const Path& to, const std::string& error) {
  // Even a successful return answers `error`, since the operation as a whole has failed. If the
  // way back is blocked too, the message names `from`, where the old version still lies.
  const auto undone = files.rename_directory(from, to);
  if (undone) return std::unexpected(error);
  return fail("{}；旧版回滚失败，请保留 {}: {}", error, from, undone.error());
}

// A directory whose manifest cannot be made counts as not holding the contents, so callers leave
// it alone.
bool holds(const InstallerFiles& files, const Path& path, const Manifest& expected) {
  const auto found = manifest(files, path);
  return found && *found == expected;
}

const Record* record_at(const std::vector<Record>& records, const Path& path) {
  const auto found = std::ranges::find(records, path, &Record::path);
  return found == records.end() ? nullptr : &*found;
}

// Whether a leftover's directory holds nothing but what the installer put there.
bool holds_only_its_own(const Manifest& found, const Leftover& leftover) {
  // A finished directory is held against the full contents. A partial one may end in a
  // half-written file that matches no hash, so only names count: with `a` and `b` listed, a
  // shortened `b` passes, but an extra `c` does not.
  if (!leftover.partial) return is_part_of(found, leftover.contents);
  const auto is_listed = [&](const auto& file) {
    return leftover.contents.files.contains(file.first);
  };
  return std::ranges::includes(leftover.contents.directories, found.directories) &&
         std::ranges::all_of(found.files, is_listed);
}

// Finishes what a run that was cut short left beside the skills: a copy that was moved into place
// before its record was saved goes back, the skill that it replaced or that an uninstall moved
// aside returns to its place, and the rest is deleted as far as it is the installer's own. What
// holds anything else is left to the user, and forgotten.
void finish_leftovers(const InstallerFiles& files, RecordsFile& file) {
  // This pass looks for copies that reached their target without a record. The stage must be gone
  // and the target there, and the target must hold the staged contents while the record describes
  // something else or is absent.
  for (const Leftover& leftover : file.leftovers) {
    if (!leftover.partial || exists(files, leftover.path) || !exists(files, leftover.target)) {
      continue;
    }
    const Record* record = record_at(file.records, leftover.target);
    if (!(record && holds(files, leftover.target, record->record_manifest())) &&
        holds(files, leftover.target, leftover.contents)) {
      files.rename_directory(leftover.target, leftover.path).ignore();
    }
  }
  // Has to follow the first pass, which frees the target by moving the unrecorded copy away. The
  // directory returns only if the record still describes it. Once an uninstall or update has saved
  // its records that is no longer so, and the directory is left for deletion below.
  for (const Leftover& leftover : file.leftovers) {
    if (leftover.partial || exists(files, leftover.target) || !exists(files, leftover.path)) {
      continue;
    }
    const Record* record = record_at(file.records, leftover.target);
    if (record && record->record_manifest() == leftover.contents) {
      files.rename_directory(leftover.path, leftover.target).ignore();
    }
  }
  // True forgets the entry. That covers a directory that is gone, one that cannot be read or holds
  // something foreign, and one just removed. Only a failed removal keeps the entry for another
  // try.
  std::erase_if(file.leftovers, [&](const Leftover& leftover) {
    if (!exists(files, leftover.path)) return true;
    const auto found = manifest(files, leftover.path);
    if (!found || !holds_only_its_own(*found, leftover)) return true;
    return remove_tree(files, leftover.path, *found).has_value();
  });
}

// The leftovers of `journal` whose directories are still there, beside the other records of `file`.
RecordsFile with_remaining(const InstallerFiles& files, RecordsFile file,
                           const std::vector<Leftover>& journal) {
  // A directory that was moved back or removed needs no note any more; one that is still there
  // must stay noted, or no later run would find it.
  for (const Leftover& leftover : journal) {
    if (exists(files, leftover.path)) file.leftovers.push_back(leftover);
  }
  return file;
}

// One install or update, from the copy beside the skill's place to the saved record.
class Placement {
 public:
  // `updated` is the one of `file`'s records that `record` replaces, or null.
  Placement(const InstallerFiles& files, const Path& records_dir, const RecordsFile& file,
            const Record* updated, const Record& record)
      : files_(files), records_dir_(records_dir), file_(file), updated_(updated), record_(record) {}

  Result<> run(const Candidate& candidate) const {
    const Manifest& contents = candidate.source_manifest;
    // The directory already holds exactly this candidate, so nothing is copied and only the record
    // is added.
    if (!updated_ && !record_at(file_.records, path_) && holds(files_, path_, contents)) {
      // A run that was cut short before it could save the record, or a copy made by hand.
      TRY(check_conflicts(files_.unchecked(), path_, file_.records, std::nullopt, path_));
      return save_records(files_, records_dir_, committed_file({}));
    }
    if (updated_) TRY(verify_record(files_, *updated_));
    TRY(check_name());

    // The order matters: `commit` skips the first entry, the stage, and keeps the backup. The
    // stage is marked partial because the copy may be cut short at any point.
    std::vector<Leftover> journal = {{stage_.native(), path_.native(), contents, true}};
    if (updated_)
      journal.push_back({backup_.native(), path_.native(), updated_->record_manifest()});
    RecordsFile noted = file_;
    std::ranges::copy(journal, std::back_inserter(noted.leftovers));
    // Saved before the first directory is made, so that an interruption from here on leaves
    // nothing unnoted.
    TRY(save_records(files_, records_dir_, noted));

    auto placed = copy_tree(files_, candidate.source_dir, stage_, contents);
    if (placed) placed = commit(journal);
    // `commit` has already tried to put the old version back. If that failed, the backup still
    // exists and `with_remaining` keeps its note. Failures in this cleanup are ignored because the
    // journal saved earlier then stays in force.
    if (!placed) {
      remove_tree(files_, stage_, contents).ignore();
      save_records(files_, records_dir_, with_remaining(files_, file_, journal)).ignore();
    } else if (updated_ && remove_tree(files_, backup_, updated_->record_manifest())) {
      // Only a deleted backup loses its note. If this save fails the install still stands, and a
      // later run finds the backup gone and drops the entry.
      save_records(files_, records_dir_, committed_file({})).ignore();
    }
    return placed;
  }

 private:
  // Runs before the journal is written and again in `commit`, as a conflicting skill may appear
  // during the copy.
  Result<> check_name() const {
    const auto update_id = updated_ ? std::optional(updated_->installed.id) : std::nullopt;
    return check_conflicts(files_.unchecked(), path_, file_.records, update_id, stage_);
  }

  // The file with the new record, and what is still to be deleted.
  RecordsFile committed_file(std::vector<Leftover> leftovers) const {
    RecordsFile file = file_;
    // Dropping the id first lets one path serve both cases: a first install has a new id that
    // matches nothing, while an updated record moves to the end of the file and so of the list.
    file.records = without_record(file.records, record_.installed.id);
    file.records.push_back(record_);
    std::ranges::copy(leftovers, std::back_inserter(file.leftovers));
    return file;
  }

  Result<> commit(const std::vector<Leftover>& journal) const {
    // The user may have been at work here while the copy was made.
    TRY(files_.directory(record_.root()));
    TRY(check_name());
    if (updated_) {
      TRY(verify_record(files_, *updated_));
      // The old version has to leave first, to free the path for the new one. It is verified just
      // before, so nothing changed during the copy is moved aside.
      TRY(files_.rename_directory(path_, backup_));
    }
    if (const auto moved = files_.rename_directory(stage_, path_); !moved) {
      return restore_after(moved.error());
    }

    // The copy is in place; the old version stays noted until it is deleted.
    const auto saved =
        save_records(files_, records_dir_, committed_file({journal.begin() + 1, journal.end()}));
    if (saved) return {};
    // The undo runs backwards: the new copy must leave the path before `restore_after` can bring
    // the backup to it. If it cannot leave, both directories stay and the message names them.
    if (const auto undone = files_.rename_directory(path_, stage_); !undone) {
      return fail("{}；回滚失败（新目录保留于 {}，旧目录保留于 {}）: {}", saved.error(), path_,
                  backup_, undone.error());
    }
    return restore_after(saved.error());
  }

  std::unexpected<std::string> restore_after(const std::string& error) const {
    // A first install moved nothing aside, so there the error is simply passed on.
    return updated_ ? rollback_rename(files_, backup_, path_, error) : std::unexpected(error);
  }

  const InstallerFiles& files_;
  const Path& records_dir_;
  const RecordsFile& file_;
  const Record* const updated_;
  const Record& record_;
  // These three are initialised from `record_` and must stay declared after it, since members are
  // initialised in the order of their declaration.
  const Path path_ = record_.path();
  const Path stage_ = leftover_path(record_.root(), "stage");
  const Path backup_ = leftover_path(record_.root(), "backup");
};

}  // namespace

Installer::Installer(FileSystem& files, Clock clock, Path records_dir, Path staging_root,
                     ExclusiveRename rename, const std::vector<Path>& own_folders)
    : files_(files, std::move(rename), own_folders),
      clock_(std::move(clock)),
      records_dir_(std::move(records_dir)),
      staging_root_(std::move(staging_root)) {}

Result<RecordsFile> Installer::recovered_records() const {
  RecordsFile file = TRY(load_records_file(files_, records_dir_));
  // The shortened list of leftovers is only in memory until a caller saves the file. Until then a
  // later call repeats the work, which finds nothing left to do for directories already dealt
  // with.
  finish_leftovers(files_, file);
  return file;
}

Result<std::vector<InstalledSkill>> Installer::list() const {
  RecordsFile file = TRY(recovered_records());
  std::vector<InstalledSkill> skills;
  for (Record& record : file.records) {
    record.installed.file_state = installed_file_state(files_, record);
    skills.push_back(std::move(record.installed));
  }
  return skills;
}

Result<PreparedInstall> Installer::prepare_archive(const Path& archive, MarketSkill skill) {
  Prepared package = TRY(stage_package(files_, staging_root_, archive, std::move(skill)));
  // Copied before `package` is moved into the map; the token used as the key comes from this copy.
  PreparedInstall answer = package.prepared_install;
  prepared_.emplace(answer.token, std::move(package));
  return answer;
}

void Installer::remove_leftovers_of_earlier_runs(
    const std::function<bool(int64_t process)>& is_running) {
  // Concerns the staged packages only. Leftovers beside installed skills are handled by
  // `recovered_records`.
  remove_staged_leftovers(files_, staging_root_, is_running);
}

Result<const Prepared*> Installer::lookup(const std::string& token) const {
  // A malformed token gets a different message from a well-formed one that is not in `prepared_`,
  // such as one already discarded.
  if (!process_of_directory(token, "")) return fail("准备令牌无效");
  const auto found = prepared_.find(token);
  if (found == prepared_.end()) return fail("安装准备已过期，请重新预览安装包");
  return &found->second;
}

Result<std::string> Installer::read_candidate(const std::string& token,
                                              const std::string& candidate_id) const {
  const Prepared* package = TRY(lookup(token));
  const Candidate* candidate = TRY(selected(files_, *package, candidate_id));
  return files_.read_text(candidate->source_dir / kSkillFile, kMaxSkillTextBytes);
}

Result<> Installer::discard(const std::string& token) {
  const Prepared* package = TRY(lookup(token));
  // Removal comes before the erase, so after a failure the token still works and the call can be
  // repeated. The erase ends the life of `package`.
  TRY(remove_tree(files_, package->package_dir, package->package_manifest));
  prepared_.erase(token);
  return {};
}

Result<InstalledSkill> Installer::install(const std::string& token, const std::string& candidate_id,
                                          const Path& target,
                                          const std::optional<std::string>& update_id) {
  const Prepared* package = TRY(lookup(token));
  const Candidate* candidate = TRY(selected(files_, *package, candidate_id));
  // `updated` will point into this object, so it stays constant until the placement is done.
  const RecordsFile file = TRY(recovered_records());
  const Record* updated = nullptr;
  if (update_id) {
    updated = find_record(file.records, *update_id);
    if (!updated) return fail("安装记录不存在，不能更新");
    TRY(matching_update(*package, *candidate, updated->installed));
  }

  // An update must find its root in place; only a first install may create it. The earlier checks
  // come first so that a refused candidate creates no directory.
  const Path root = TRY(files_.directory(target, updated ? Missing::kRefuse : Missing::kCreate));
  if (updated && updated->root() != root) return fail("更新目标与原安装记录不一致");
  Record record = TRY(make_record(*package, *candidate, root, updated, clock_()));
  TRY(Placement(files_, records_dir_, file, updated, record).run(*candidate));
  return std::move(record.installed);
}

Result<> Installer::uninstall(const std::string& id) {
  const RecordsFile file = TRY(recovered_records());
  const Record* record = find_record(file.records, id);
  if (!record) return fail("技能不在管理记录中，不能卸载");
  // Two versions of the file are prepared: `noted` still has the record and adds the journal,
  // `forgotten` has lost the record.
  RecordsFile forgotten = file;
  forgotten.records = without_record(file.records, id);
  if (installed_file_state(files_, *record) == SkillFileState::kMissing) {
    return save_records(files_, records_dir_, forgotten);
  }

  TRY(verify_record(files_, *record));
  const Path aside = leftover_path(record->root(), "remove");
  const Leftover journal{aside.native(), record->path().native(), record->record_manifest()};
  RecordsFile noted = file;
  noted.leftovers.push_back(journal);
  TRY(save_records(files_, records_dir_, noted));
  if (const auto moved = files_.rename_directory(record->path(), aside); !moved) {
    // Nothing was moved, so the file returns to its state without the journal.
    save_records(files_, records_dir_, file).ignore();
    return std::unexpected(moved.error());
  }
  forgotten.leftovers.push_back(journal);
  // This save is the turning point. A run cut short before it still has the record, and recovery
  // moves the directory back; after it the record is gone, and recovery deletes the directory.
  if (const auto saved = save_records(files_, records_dir_, forgotten); !saved) {
    auto undone = rollback_rename(files_, aside, record->path(), saved.error());
    // The note is dropped only if the directory really went back. Otherwise the file saved before
    // the move, with record and note, stays in force.
    if (!exists(files_, aside)) save_records(files_, records_dir_, file).ignore();
    return undone;
  }
  if (remove_tree(files_, aside, journal.contents)) {
    // The journal was added last, so this removes that entry. If the deletion fails, the entry
    // stays for a later run.
    forgotten.leftovers.pop_back();
    save_records(files_, records_dir_, forgotten).ignore();
  }
  return {};
}

Result<bool> Installer::update_available(const std::string& token, const std::string& candidate_id,
                                         const std::string& installed_id) const {
  const Prepared* package = TRY(lookup(token));
  const Candidate* candidate = TRY(selected(files_, *package, candidate_id));
  // Reads the records without recovery, so that this query moves and deletes nothing.
  const std::vector<Record> records = TRY(load_records(files_, records_dir_));
  const Record* record = find_record(records, installed_id);
  if (!record) return fail("安装记录不存在");
  TRY(matching_update(*package, *candidate, record->installed));
  TRY(verify_record(files_, *record));
  // Compares contents, not archives: a new package with the same files, directories and executable
  // marks is no update.
  return candidate->source_manifest != record->record_manifest();
}

}  // namespace orvana
