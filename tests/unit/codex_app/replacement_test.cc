#include "codex_app/replacement.h"

#include "support/faulty_file_system.h"
#include "support/results.h"
#include "support/scratch_directory.h"

namespace orvana {
namespace {

using Files = std::map<std::string, std::string>;

Result<> replace(FileSystem& files, const ScratchDirectory& place) {
  Replacement replacement = TRY(Replacement::begin(files, place / "X.app"));
  place.write(replacement.workspace() / "X.app/new", "");
  return replacement.commit(replacement.workspace() / "X.app");
}

TEST(Replacement, AnyOneFailureLeavesTheOldBundleOrTheNew) {
  FaultyFileSystem files;
  for (size_t number = 0; number == 0 || files.has_failed(); ++number) {
    const ScratchDirectory place;
    place.write("X.app/old", "");
    files.fail_operation(number);
    const bool replaced = replace(files, place).has_value();
    EXPECT_THAT(must(FileSystem().list(place / "X.app")),
                testing::ElementsAre(replaced ? "new" : "old"));
    if (!replaced) {
      EXPECT_EQ(place.files(), (Files{{"X.app/old", ""}}));
    }
  }
}

TEST(Replacement, OldBundleThatCannotBePutBackIsKeptAndNamed) {
  const ScratchDirectory place;
  place.write("X.app/old", "precious");
  FaultyFileSystem files;
  files.should_fail = [&](std::string_view operation, const Path& path) {
    return operation == "rename" && path == place / "X.app";
  };
  const std::string message = message_of(replace(files, place));
  const size_t start = message.rfind(place.path());
  EXPECT_EQ(place.read(message.substr(start, message.rfind("，") - start) + "/old"), "precious");
}

}  // namespace
}  // namespace orvana
