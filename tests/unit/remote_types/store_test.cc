#include "remote_types/store.h"

#include "support/faulty_file_system.h"
#include "support/results.h"
#include "support/scratch_directory.h"
#include "support/test_product.h"

namespace orvana {
namespace {

constexpr char kName[] = "remote-channels.json";

TEST(RemoteStoreTest, NoFailingFileOperationLosesTheCredentials) {
  for (const std::string stored :
       {R"({"qq": {"app_secret": "the only copy"}})", R"({"qq": "the only copy)"}) {
    FaultyFileSystem files;
    size_t number = 0;
    do {
      const ScratchDirectory directory;
      directory.write(kName, stored);
      files.fail_operation(number++);
      SecretFilter secrets("sk-");
      RemoteStore store(files, test_product(), directory / kName, secrets);
      const auto saved = store.update([](auto& config) { config.pairing_code = "123456"; });

      EXPECT_THAT(directory.files(), testing::Contains(testing::Pair(
                                         testing::_, testing::HasSubstr("the only copy"))));
      EXPECT_TRUE(!saved || directory.read(kName)->contains("123456"));
      for (const auto& [name, _] : directory.files()) EXPECT_FALSE(name.contains(".tmp-")) << name;
    } while (files.has_failed());
  }
}

TEST(RemoteStoreTest, WritesOnlyWhatHasChanged) {
  const ScratchDirectory directory;
  FaultyFileSystem files;
  SecretFilter secrets("sk-");
  RemoteStore store(files, test_product(), directory / kName, secrets);
  must(store.save());
  files.fail_operation(0);
  must(store.save());
  EXPECT_FALSE(files.has_failed());
}

TEST(RemoteStoreTest, ACommitWhoseFolderCannotBeFlushedIsKeptAndSaysSo) {
  const ScratchDirectory directory;
  FaultyFileSystem files;
  SecretFilter secrets("sk-");
  RemoteStore store(files, test_product(), directory / kName, secrets);
  files.should_fail = [](std::string_view operation, const Path&) {
    return operation == "sync_directory";
  };
  const auto committed = store.commit([](PersistedRemoteConfig& config) -> Result<> {
    config.pairing_code = "123456";
    return {};
  });
  EXPECT_THAT(message_of(committed),
              testing::StartsWith("远程通道配置已保存，但未能确认已写入磁盘"));
  files.should_fail = nullptr;
  EXPECT_EQ(store.read([](const auto& config) { return config.pairing_code; }), "123456");
  must(store.update([](auto& config) { config.default_cwd = "/srv"; }));
  EXPECT_TRUE(directory.read(kName)->contains("123456"));
}

}  // namespace
}  // namespace orvana
