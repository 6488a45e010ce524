#include "remote_manager/platforms.h"

namespace orvana {

RemotePlatforms make_remote_platforms(const CodexContext&, const std::string&) {
  RemotePlatforms platforms;
  return platforms;
}

}  // namespace orvana
