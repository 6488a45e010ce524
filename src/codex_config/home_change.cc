#include "codex_config/home_change.h"

#include "codex_config/homes.h"
#include "codex_config/journal.h"
#include "codex_config/leftovers.h"

namespace orvana {
namespace {

// Long enough for another copy's switch, short enough for a person to wait for.
constexpr std::chrono::seconds kOtherCopyWait{10};
constexpr std::chrono::seconds kPhoneTurnsWait{10};

constexpr std::string_view kLockName = "codex-homes.lock";

// Nothing without a settings folder, where no other copy can meet this one either.
Result<std::optional<FileLock>> lock_out_other_copies(const CodexContext& context,
                                                      Deadline deadline) {
  if (!context.settings_directory) return std::optional<FileLock>();
  const Path& folder = *context.settings_directory;
  TRY(context.files.create_directories(folder, Access::kOwnerOnly)
          .context("创建启动器设置目录失败 ({}): {}", folder));
  auto lock =
      TRY(FileLock::acquire(folder / kLockName, deadline).context("锁定 Codex 配置失败: {}"));
  if (!lock) return fail("另一个 Orvana 正在修改 Codex 配置，请稍后重试");
  return lock;
}

}  // namespace

Result<HomeChange> begin_home_change(CodexContext& context, const Path& home) {
  auto process = TRY(context.CONFIG_WRITE_LOCK.lock());
  HomeChange change(std::move(process),
                    TRY(lock_out_other_copies(context, deadline_after(kOtherCopyWait))));
  const auto is_home = [&](const Path& turn_home) {
    return same_codex_home(context.files, turn_home, home);
  };
  if (!context.phone_turns.end_turns_in(is_home, deadline_after(kPhoneTurnsWait))) {
    return fail("手机端任务未能及时中止，未修改 Codex 配置，请稍后重试");
  }
  TRY(roll_back_interrupted_changes(context, home));
  return change;
}

void settle_codex_homes(CodexContext& context, CustomHome custom,
                        const std::function<bool(int64_t process)>& is_running) {
  remove_leftovers_in_codex_homes(context, custom, is_running);
  // A copy makes the folder before its first change of a home; without it there is nothing to
  // settle that the next change would not, and a first start writes nothing.
  if (context.settings_directory && !context.files.exists(*context.settings_directory)) return;
  auto process = context.CONFIG_WRITE_LOCK.lock();
  if (!process) return;
  auto copies = lock_out_other_copies(context, Instant::clock::now());
  if (!copies) return;
  const HomeChange change(std::move(*process), std::move(*copies));
  for (const Path& home : known_codex_homes(context, custom)) {
    roll_back_interrupted_changes(context, home).ignore();
  }
}

}  // namespace orvana
