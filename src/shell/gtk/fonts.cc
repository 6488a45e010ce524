#include "shell/gtk/fonts.h"

#include <set>
#include <span>
#include <string_view>

#include <glib.h>

#include "base/atomic_files.h"
#include "manifest/embedded_page.h"
#include "os/environment.h"
#include "shell/gtk/gobject.h"

namespace orvana {
namespace {

// Installed with the package, which depends on them.
constexpr std::string_view kSansStandIn = "Noto Sans CJK SC";
constexpr std::string_view kMonoStandIn = "Noto Sans Mono CJK SC";

constexpr char kVariable[] = "FONTCONFIG_FILE";

bool is_generic(std::string_view family) {
  return family == "serif" || family == "sans-serif" || family == "monospace" ||
         family == "system-ui";
}

std::string escaped(std::string_view text) {
  const Owned<char, g_free> markup(g_markup_escape_text(text.data(), std::ssize(text)));
  return markup.get();
}

// Where the family is the one asked for, the stand-in joins it as strongly bound: the family itself
// is found first wherever it is installed, and otherwise the web engine takes the stand-in as the
// family asked for instead of trying the next of the list. Lists that merely include the family,
// as the generic ones do, are left alone.
std::string configuration(std::string_view base) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<fontconfig>\n  <include ignore_missing=\"yes\">" +
      escaped(base) + "</include>\n";
  std::set<std::string_view> aliased;
  const auto alias = [&](std::span<const std::string_view> families, std::string_view stand_in) {
    for (const std::string_view family : families) {
      if (is_generic(family) || family == stand_in || !aliased.insert(family).second) continue;
      xml += "  <match target=\"pattern\"><test qual=\"first\" name=\"family\"><string>" +
             escaped(family) +
             "</string></test><edit name=\"family\" mode=\"append\" binding=\"strong\"><string>" +
             std::string(stand_in) + "</string></edit></match>\n";
    }
  };
  alias(kPageSansFamilies, kSansStandIn);
  alias(kPageMonoFamilies, kMonoStandIn);
  return xml + "</fontconfig>\n";
}

}  // namespace

void use_own_fonts(const std::string& identifier) {
  const Path path = Path(g_get_user_cache_dir()) / identifier / "page-fonts.conf";
  // The file that fontconfig would have read, which takes in the user's: a name without a directory
  // is looked for where fontconfig keeps its configuration. Asking fontconfig would load it all.
  // Ours is never to include itself.
  const char* given = g_getenv(kVariable);
  if (!given || !*given || path == given) given = "fonts.conf";
  const std::string xml = configuration(given);
  FileSystem files;
  const auto written = files.read(path);
  if ((!written || *written != xml) &&
      !atomic_write_bytes_with_mode(files, path, xml, Access::kDefault)) {
    return;
  }
  set_own_variable(kVariable, path.native());
}

}  // namespace orvana
