#pragma once

#include <optional>
#include <string>

#include "base/file_system.h"

namespace orvana {

// What an application bundle's Info.plist says. What it lacks, or holds as no text, is absent.
struct BundleInfo {
  std::optional<std::string> identifier;
  std::optional<std::string> version;
  std::optional<std::string> build_version;
  // A plain file name in Contents/MacOS.
  std::optional<std::string> executable;
};

// Reads the XML and the binary form. Of a missing or damaged list everything is absent.
BundleInfo read_bundle_info(FileSystem& files, const Path& bundle);

}  // namespace orvana
