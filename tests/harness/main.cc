// The real application for tests, benchmarks and outside checks. Never shipped.
//
//   orvana-harness [--product FILE] [--window [--automation]]
//   orvana-harness --version
//
// The keys of the JSON object in FILE are laid over the product settings. HOME and the XDG
// variables place its files. Without --window it needs no display and speaks in lines:
//
//   in   {"id":1,"command":"set_no_proxy","args":{"enabled":true}}
//   out  {"id":1,"ok":…}  {"id":1,"error":"…"}  {"event":"…","payload":…}  {"opened":"…"}
//
// At the end of its input it shuts down as the application does, and drops unanswered calls.
//
// A copy of this file may be given another version, as an update would bring: the text written
// over the zeros after `kVersionMarker` in its bytes.

#include <cstdio>

#include "app/run.h"
#include "line_platform.h"
#include "shell/gtk/gtk_platform.h"

namespace orvana {
namespace {

#define ORVANA_VERSION_MARKER "orvana-harness-version:"
// Not const, so that the compiler cannot fold it into what it held when built.
char version_slot[sizeof(ORVANA_VERSION_MARKER) + 64] = ORVANA_VERSION_MARKER;

std::string version_of_this_copy() {
  const char* slot = version_slot;
  // The bytes may have been written after the build.
  asm volatile("" : "+r"(slot));
  const std::string_view written(slot + sizeof(ORVANA_VERSION_MARKER) - 1);
  return written.empty() ? std::string(built_version()) : std::string(written);
}

struct Options {
  std::string product_overlay = "{}";
  bool window = false;
  Automation automation = Automation::kRefused;
};

Result<Options> parse_options(std::span<char*> arguments) {
  Options options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--window") {
      options.window = true;
    } else if (argument == "--automation") {
      options.automation = Automation::kAllowed;
    } else if (argument == "--product" && i + 1 < arguments.size()) {
      const Path file = arguments[++i];
      options.product_overlay = TRY(FileSystem().read(file).context("{}: {}", file));
    } else {
      return fail("usage: orvana-harness [--product FILE] [--window [--automation]]");
    }
  }
  return options;
}

}  // namespace
}  // namespace orvana

int main(int argc, char** argv) {
  using namespace orvana;
  const std::string version = version_of_this_copy();
  if (prints_version({argv + 1, argv + argc}, version)) return 0;
  const auto options = parse_options({argv + 1, argv + argc});
  if (!options) {
    fmt::print(stderr, "{}\n", options.error());
    return 2;
  }
  if (options->window) {
    Opener opener;
    run(*make_gtk_platform(options->automation), opener, options->product_overlay, version);
  } else {
    LinePlatform platform;
    run(platform, platform, options->product_overlay, version);
  }
}
