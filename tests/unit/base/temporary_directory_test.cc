#include "base/temporary_directory.h"

#include <gmock/gmock.h>

namespace orvana {
namespace {

TEST(TemporaryDirectoryTest, ANameTellsItsProcessOnlyInTheFormThatItWasMadeIn) {
  constexpr std::string_view kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const std::pair<std::string, std::optional<int64_t>> cases[] = {
      {fmt::format("staging-42-{}", kUuid), 42},
      {fmt::format("staging-0-{}", kUuid), 0},
      {fmt::format("staging-+42-{}", kUuid), {}},
      {fmt::format("staging--{}", kUuid), {}},
      {fmt::format("staging-42-{}x", kUuid), {}},
      {fmt::format("other-42-{}", kUuid), {}},
      {fmt::format("staging-99999999999999999999-{}", kUuid), {}},
      {"staging-42-7", {}},
  };
  for (const auto& [name, process] : cases) {
    EXPECT_EQ(process_of_directory(name, "staging-"), process) << name;
  }
}

}  // namespace
}  // namespace orvana
