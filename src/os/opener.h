#pragma once

#include <string>

#include "base/file_system.h"
#include "base/result.h"
#include "base/url.h"

namespace orvana {

// Hands a URL or a path to the system's default handler, which outlives the application. Whether
// the target may be opened is for the caller to decide. Any thread may call.
class Opener {
 public:
  virtual ~Opener() = default;

  Result<> open_url(const Url& url) { return open(url.href()); }
  // The path must be absolute.
  Result<> open_path(const Path& path);

 protected:
  // `target` is a URL or an absolute path, and so never looks like an option.
  virtual Result<> open(const std::string& target);
};

}  // namespace orvana
