#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/file_system.h"
#include "manifest/product.h"

namespace orvana {

// The programs with which macOS opens a disk image and checks and copies a bundle. Every path must
// be absolute, so that none is taken for an option.
class SystemTools {
 public:
  // Fails when one of them is missing.
  static Result<SystemTools> find(FileSystem& files, const Product& product);

  // Runs `use` while the image is attached, read-only, at the empty directory `mount_point`. It is
  // detached whatever happens, even after a stop.
  Result<> with_image(const Path& image, const Path& mount_point, std::stop_token stop,
                      const std::function<Result<>()>& use) const;
  // Whether every file of the bundle is as Codex's team signed it under Codex's identifier.
  Result<> verify_codex_signature(const Path& bundle, std::stop_token stop) const;
  Result<> copy_bundle(const Path& from, const Path& to, std::stop_token stop) const;

 private:
  explicit SystemTools(const Product& product) : product_(product) {}

  Result<> run(std::string_view tool, std::vector<std::string> arguments, std::stop_token stop,
               Duration timeout) const;
  Result<> detach(const Path& mount_point) const;

  const Product& product_;
};

}  // namespace orvana
