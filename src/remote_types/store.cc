#include "remote_types/store.h"

#include "base/atomic_files.h"
#include "base/crypto.h"

namespace orvana {
namespace {

// The defaults that the record cannot know. An address that was left blank stays blank.
void fill_missing_addresses(PersistedRemoteConfig& config, const OrderedJson& stored,
                            const Product& product) {
  const auto fill = [&](const char* key, std::string& address, const std::string& value) {
    if (!stored.contains(OrderedJson::json_pointer(key))) address = value;
  };
  fill("/preview_base_url", config.preview_base_url, product.preview_url);
  fill("/cloud_hub/hub_url", config.cloud_hub.hub_url, product.hub_url);
  fill("/wechat/base_url", config.wechat.base_url, product.wechat_api_url);
  fill("/feishu/domain", config.feishu.domain, product.feishu_api_url);
}

Result<PersistedRemoteConfig> parse_remote_config(std::string_view text, const Product& product) {
  const OrderedJson stored = TRY(parse_ordered_json(text));
  auto config = TRY(read_json<PersistedRemoteConfig>(stored));
  fill_missing_addresses(config, stored, product);
  return config;
}

Result<Written> write_and_rename(FileSystem& files, const Path& temporary, const Path& path,
                                 std::string_view text) {
  TRY(files.write(temporary, text, Access::kOwnerOnly).context("写入远程通道临时配置失败: {}"));
  return rename_and_flush(files, temporary, path).context("原子保存远程通道配置失败: {}");
}

// A save whose folder could not be flushed has happened all the same, and is answered as such.
Result<> answer_of_save(const Written& written) {
  if (!written.unflushed) return {};
  return fail("远程通道配置已保存，但未能确认已写入磁盘，断电后可能恢复为旧配置：{}",
              *written.unflushed);
}

}  // namespace

RemoteStore::RemoteStore(FileSystem& files, const Product& product, Path path,
                         SecretFilter& secrets)
    : files_(files), path_(std::move(path)), secrets_(secrets) {
  const auto text = files.read(path_);
  auto loaded = text ? parse_remote_config(*text, product).ok() : std::nullopt;
  const auto state = state_.must_lock();
  state->file_is_unreadable = !loaded && !is_not_found(text);
  if (state->file_is_unreadable) {
    const Path aside = aside_path();
    const auto moved = rename_and_flush(files, path_, aside);
    if (moved || is_not_found(files.status(path_, Links::kKeep))) {
      state->file_is_unreadable = false;
      // It may hold the bots' secrets, whatever mode it was found with.
      files.set_permissions(aside, 0600).ignore();
      state->notice =
          fmt::format("远程通道配置文件无法读取，已另存为 {}；当前各通道按未配置显示，请重新配置。",
                      aside.filename());
    } else {
      state->notice = fmt::format(
          "远程通道配置文件无法读取，当前各通道按未配置显示；未能另存原文件：{}"
          "。下次保存前会先备份它。",
          error_text(moved.error()));
    }
  }
  if (loaded) state->saved_text = *text;
  state->config = loaded ? *std::move(loaded) : parse_remote_config("{}", product).take();
  hold_secrets(state->config);
}

void RemoteStore::change(const Change& change) {
  const auto state = state_.must_lock();
  change(state->config);
  hold_secrets(state->config);
}

Result<> RemoteStore::update(const Change& change) {
  const auto state = state_.must_lock();
  change(state->config);
  hold_secrets(state->config);
  return answer_of_save(TRY(save_remote_config(*state, state->config)));
}

Result<> RemoteStore::commit(const std::function<Result<>(PersistedRemoteConfig&)>& change) {
  const auto state = state_.must_lock();
  PersistedRemoteConfig config = state->config;
  TRY(change(config));
  hold_secrets(config);
  const Written written = TRY(save_remote_config(*state, config));
  state->config = std::move(config);
  return answer_of_save(written);
}

Result<Written> RemoteStore::save_remote_config(State& state, const PersistedRemoteConfig& config) {
  std::string text = to_json_text(config, JsonStyle::kPretty);
  if (text == state.saved_text) return Written{};
  if (state.file_is_unreadable) {
    TRY(keep_unreadable_file_aside().context("备份无法读取的远程通道配置失败: {}"));
    state.file_is_unreadable = false;
  }
  TRY(files_.create_directories(path_.parent_path(), Access::kOwnerOnly)
          .context("创建远程通道配置目录失败: {}"));

  const Path temporary = temporary_path_for(Path(path_).replace_extension());
  auto written = write_and_rename(files_, temporary, path_, text);
  if (!written) {
    files_.remove_file(temporary).ignore();
    return written;
  }
  state.saved_text = std::move(text);
  return written;
}

void RemoteStore::hold_secrets(const PersistedRemoteConfig& config) {
  for (const auto& secret :
       {config.wechat.bot_token, config.feishu.app_secret, config.qq.app_secret}) {
    if (secret) secrets_.hold(*secret);
  }
  for (const auto& [key, session] : config.sessions) {
    if (session.last_preview_edit_token) secrets_.hold(*session.last_preview_edit_token);
  }
}

Path RemoteStore::aside_path() const {
  return path_.native() + ".unreadable-" + random_uuid();
}

IoResult<> RemoteStore::keep_unreadable_file_aside() {
  auto bytes = files_.read(path_);
  if (is_not_found(bytes)) return {};
  const Path copy = aside_path();
  auto written = files_.write(copy, TRY(std::move(bytes)), Access::kOwnerOnly);
  if (!written) files_.remove_file(copy).ignore();
  return written;
}

}  // namespace orvana
