// A skill's ZIP package, from either market or from the user's disk, unpacked as the installer
// does it.

#include "fuzz.h"
#include "skill_market/installer_files.h"
#include "skill_market/zip_directory.h"
#include "skill_market/zip_extraction.h"

namespace orvana {
namespace {

// What comes out is plain files and directories, each file as long as the archive declares.
void expect_declared_tree(const ZipDirectory& zip, const Path& root) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // `symlink_status` looks at the entry itself. `status` would follow a link to a plain file and
    // report a regular file, and the link would pass.
    const auto type = entry.symlink_status().type();
    expect(type == std::filesystem::file_type::regular ||
               type == std::filesystem::file_type::directory,
           "an archive makes plain files and directories only");
  }
  // The walk above sees only what exists. This one starts from the archive's entries, so a
  // declared file that was not written is noticed too: `file_size` throws for it.
  for (const ZipEntry& entry : zip.entries) {
    if (entry.kind != PathRegistry::Kind::kFile) continue;
    expect(std::filesystem::file_size(root / entry.path) == entry.size,
           "each file is as long as the archive declares");
  }
}

}  // namespace
}  // namespace orvana

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvana;
  const std::string_view archive = text_of(data, size);
  // Archives from these two sources are only checked and read here; `kLocalZip` is the one that is
  // unpacked below.
  for (const SkillSource source : {SkillSource::kSkillHub, SkillSource::kModelScope}) {
    if (const auto zip = zip_directory_check(archive, source)) {
      // Damaged content may well fail to unpack, so only the reading counts and its result is
      // dropped.
      for (const ZipEntry& entry : zip->entries) zip->packed_content(entry).ignore();
    }
  }

  FileSystem system;
  const InstallerFiles files(system, rename_exclusively);
  const TemporaryDirectory scratch = scratch_directory(system);
  const Path destination = scratch.path() / "contents";
  expect(files.private_directory(destination).has_value(), "the destination can be made");
  const MarketSkill skill = {.identity = {SkillSource::kLocalZip, "fuzz", std::nullopt},
                             .name = "fuzz"};
  if (!extract_archive(files, archive, destination, skill)) return 0;
  // The same bytes are checked under the source that `skill` names, so a refusal here would
  // contradict the unpacking that has just succeeded.
  const auto zip = zip_directory_check(archive, SkillSource::kLocalZip);
  expect(zip.has_value(), "an archive that was unpacked passes the check");
  expect_declared_tree(*zip, destination);
  return 0;
}
