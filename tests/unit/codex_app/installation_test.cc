/*
 * Writes app bundles into a scratch directory and checks what detection and the reading of their
 * property lists report. The fixture points both the user's home and the system's applications
 * folder there, so that apps of the machine play no part. xml_list gives short text lists, while
 * nested_list builds binary ones byte by byte, with shapes that an encoder would not write. A list
 * that cannot be read leaves its fields empty and is no error.
 */
#include "codex_app/installation.h"

#include "codex_app/bundle.h"
#include "os/run_program.h"
#include "support/environment.h"
#include "support/scratch_directory.h"
#include "support/test_product.h"
#include "support/waiting.h"

namespace orvana {
namespace {

// Both parts go in as they are, without escaping. The caller can thus add entries after the
// identifier or break the markup on purpose.
std::string xml_list(std::string_view identifier, std::string_view more = "") {
  return fmt::format(
      "<plist><dict><key>CFBundleIdentifier</key><string>{}</string>{}</dict></plist>", identifier,
      more);
}

// Writes the lowest `width` bytes, highest first: 0x0302 with a width of 2 shifts by 8 and then by
// 0, which gives 03 02. The width must not exceed 8.
std::string big_endian(uint64_t value, int width) {
  std::string bytes;
  while (width-- > 0) bytes += static_cast<char>(value >> 8 * width);
  return bytes;
}

// A binary list with an identifier and one more entry: the first of `count` arrays, each of which
// holds `width` references to the object that `member` names.
std::string nested_list(int count, int width, const std::function<int(int)>& member) {
  // Two bytes for each reference are needed because the deepest list has more than 40,000 objects.
  const auto reference = [](int object) { return big_endian(object, 2); };
  // Object 0 is the dictionary. Its key references, 1 and 2, come before its value references, 2
  // and 3, so "CFBundleIdentifier" maps to "id", and "id" serves again as the key of the first
  // array.
  std::vector<std::string> objects = {
      "\xD2" + reference(1) + reference(2) + reference(2) + reference(3),
      "\x5F\x10\x12" + std::string("CFBundleIdentifier"), "\x52id"};
  for (int i = 0; i < count; ++i) {
    // The low four bits of this byte hold the number of elements, so `width` has to stay below 15.
    objects.emplace_back(1, static_cast<char>(0xA0 + width));
    for (int j = 0; j < width; ++j) objects.back() += reference(member(3 + i));
  }
  // A last object that holds no others. When `member` names the next object, the chain of arrays
  // ends here instead of pointing past the table.
  objects.emplace_back("\x09");

  std::string bytes = "bplist00";
  std::string offsets;
  for (const std::string& object : objects) {
    offsets += big_endian(bytes.size(), 3);
    bytes += object;
  }
  // The trailer gives the sizes used above, 3 bytes for an offset and 2 for a reference, then the
  // number of objects, the root and the start of the offset table. That start is the size of
  // `bytes`, which the sum before it does not change.
  return bytes + offsets + big_endian(0x0302, 8) + big_endian(objects.size(), 8) +
         big_endian(0, 8) + big_endian(bytes.size(), 8);
}

class InstallationTest : public testing::Test {
 protected:
  InstallationTest() { product_.applications_dir = user_ / "system"; }

  void write_bundle(const Path& name, std::string_view list) const {
    user_.write(name / "Contents/Info.plist", list);
  }
  std::string write_program(const Path& name) {
    user_.write(name, "");
    must(files_.set_permissions(user_ / name, 0755));
    return user_ / name;
  }
  CodexInstallationInfo detect(std::optional<std::string_view> custom = {}) const {
    return detect_codex_installation(context_, custom);
  }
  // Each call overwrites the same bundle, so one test can try many lists.
  BundleInfo read(std::string_view list) {
    write_bundle("X.app", list);
    return read_bundle_info(files_, user_ / "X.app");
  }

  ScratchDirectory user_;
  FileSystem files_;
  Product product_ = test_product();
  SecretFilter secrets_{"sk-"};
  CodexContext context_{files_, product_, unix_timestamp_secs, user_.path(), secrets_};
};

TEST_F(InstallationTest, CustomPathComesFirstAndOnlyCodexIsFoundBySearch) {
  write_bundle("system/Codex.app", xml_list("com.example.other"));
  EXPECT_FALSE(detect().installed);
  // Earlier bundles stay in place, so the names run from the least to the most preferred and each
  // new one must win over those before it. The custom path does not exist, which makes detection
  // fall back to the search.
  for (const char* name : {"Applications/ChatGPT.app", "Applications/Codex.app",
                           "system/ChatGPT.app", "system/Codex.app"}) {
    write_bundle(name, xml_list(product_.codex_bundle_identifier));
    EXPECT_EQ(detect((user_ / "missing.app").native()).app_path, user_ / name);
  }
  write_bundle("Own.app", "damaged");
  const std::string program = write_program("Own.app/Contents/MacOS/Own");
  // A path that the user chose is taken even though its list is damaged. The spaces and the final
  // slash go, and the program is found in the bundle without a name from the list.
  const auto own = detect(fmt::format(" {}/ ", user_ / "Own.app"));
  EXPECT_EQ(own.app_path, user_ / "Own.app");
  EXPECT_EQ(own.executable_path, program);
  EXPECT_EQ(own.version, std::nullopt);
}

TEST_F(InstallationTest, BundledToolComesBeforeThePathWhichNeedsNoApp) {
  ScopedEnvironment environment;
  // The first folder has a codex without the permission to run, which must be passed over for the
  // one in the second.
  environment.set("PATH", fmt::format("{}:{}", user_ / "plain", user_ / "bin"));
  user_.write("plain/codex", "not executable");
  const std::string on_path = write_program("bin/codex");
  EXPECT_EQ(detect().cli_path, on_path);

  write_bundle("system/Codex.app", xml_list(product_.codex_bundle_identifier));
  const std::string bundled = write_program("system/Codex.app/Contents/Resources/codex");
  EXPECT_EQ(detect().cli_path, bundled);
}

TEST_F(InstallationTest, BinaryListIsReadAndNoDamageToItIsFatal) {
  const char* script = R"(
import plistlib, sys
types = [{"name": "type %d" % i, "tags": ["a", i, 1.5, True, b"data"]} for i in range(20)]
facts = {"CFBundleShortVersionString": "26.1 测试版", "CFBundleVersion": 7, "Types": types}
sys.stdout.buffer.write(plistlib.dumps(facts, fmt=plistlib.FMT_BINARY)))";
  const std::string list =
      must(run_program({.program = "python3", .arguments = {"-c", script}}, {}, patiently()))
          .output;
  EXPECT_EQ(read(list).version, "26.1 测试版");
  // The build version is the number 7 in this list, and only a string counts.
  EXPECT_EQ(read(list).build_version, std::nullopt);

  // A list that is cut anywhere must give no version. With one byte inverted the result may still
  // be readable, so that call has no expected value: it only has to return.
  for (size_t at = 0; at < list.size(); ++at) {
    EXPECT_EQ(read(list.substr(0, at)).version, std::nullopt);
    std::string damaged = list;
    damaged[at] = static_cast<char>(~damaged[at]);
    read(damaged);
  }
}

TEST_F(InstallationTest, HostileListSaysNothing) {
  const auto next = [](int object) { return object + 1; };
  // A sound list from the same builder must be read first, or the empty results below could come
  // from a mistake in the builder.
  ASSERT_EQ(read(nested_list(5, 2, next)).identifier, "id");

  std::string opening;
  for (int i = 0; i < 35'000; ++i) opening += "<array>";
  // These must end neither in endless recursion nor in endless work. Fifty levels of two
  // references need only 54 objects, but a walk that follows each reference would reach the bottom
  // 2^50 times. Where the list has an identifier it is intact, and still the whole list is
  // dismissed.
  const std::map<std::string, std::string> lists = {
      {"deep XML", xml_list("id", "<key>x</key>" + opening)},
      {"deep", nested_list(40'000, 1, next)},
      {"holds itself", nested_list(1, 1, [](int object) { return object; })},
      {"holds its root", nested_list(1, 1, [](int) { return 0; })},
      {"doubles at each level", nested_list(50, 2, next)},
      {"no dictionary", "<plist><string>id</string></plist>"}};
  for (const auto& [name, list] : lists) EXPECT_EQ(read(list).identifier, std::nullopt) << name;

  // A name with such steps would lead out of the bundle to a program elsewhere.
  const auto escaping = "<key>CFBundleExecutable</key><string>../../../bin/sh</string>";
  EXPECT_EQ(read(xml_list("id", escaping)).executable, std::nullopt);
}

}  // namespace
}  // namespace orvana
