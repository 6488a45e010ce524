#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/atomic_files.h"
#include "base/file_system.h"
#include "base/guarded.h"
#include "base/secret_filter.h"
#include "manifest/product.h"
#include "remote_types/settings.h"

namespace orvana {

// The remote settings and their file, which holds the bots' secrets and is for its owner alone.
// Any thread may call. The functions that are handed in run under the lock, so they must be short
// and not come back here.
class RemoteStore {
 public:
  using Change = std::function<void(PersistedRemoteConfig&)>;

  // A file that cannot be read counts as the defaults, and is moved aside at once, or else copied
  // aside before it is replaced; `notice` then says so. Every secret that the settings come to hold
  // is held by `secrets` too.
  RemoteStore(FileSystem& files, const Product& product, Path path, SecretFilter& secrets);

  // For the page, when the file was not read cleanly at the start.
  std::optional<std::string> notice() { return state_.must_lock()->notice; }

  // What `look` makes of the settings, by value.
  auto read(auto look) { return look(std::as_const(state_.must_lock()->config)); }
  // In memory only: the next save takes it along.
  void change(const Change& change);
  // Changes and saves. The change stays in memory when the save fails.
  Result<> update(const Change& change);
  // Changes a copy, saves it, and only then puts it in place. A save whose folder could not be
  // flushed puts it in place too, and fails with a message that says so.
  Result<> commit(const std::function<Result<>(PersistedRemoteConfig&)>& change);
  Result<> save() {
    return update([](PersistedRemoteConfig&) {});
  }

 private:
  struct State {
    PersistedRemoteConfig config;
    // What the file was last made to hold, so that the same is not written again.
    std::string saved_text;
    bool file_is_unreadable = false;
    std::optional<std::string> notice;
  };

  Result<Written> save_remote_config(State& state, const PersistedRemoteConfig& config);
  IoResult<> keep_unreadable_file_aside();
  // Where a file that cannot be read is kept.
  Path aside_path() const;

  void hold_secrets(const PersistedRemoteConfig& config);

  FileSystem& files_;
  const Path path_;
  SecretFilter& secrets_;
  Guarded<State> state_{"remote config poisoned"};
};

}  // namespace orvana
