// The front matter of a SKILL.md, from a downloaded or a local package.

#include "skill_market/frontmatter.h"

#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvana;
  const std::string_view text = text_of(data, size);
  skill_text_lines(text);
  extract_frontmatter_name_lenient(text);
  const auto matter = frontmatter(text);
  if (!matter) return 0;
  // The name becomes a directory.
  const std::string& name = matter->name;
  expect(!name.empty() && name.size() <= 64, "a name has 1 to 64 bytes");
  expect(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == name.npos,
         "a name holds lower-case letters, digits and hyphens only");
  expect(!name.starts_with('-') && !name.ends_with('-') && !name.contains("--"),
         "a name's hyphens stand alone and inside it");
  return 0;
}
