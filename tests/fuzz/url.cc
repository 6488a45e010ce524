// URLs, as settings, manifests, chat platforms and the page give them. The input is a URL, and
// after a line break one to resolve against it and a name and a value for its query.

#include "base/url.h"

#include "fuzz.h"

namespace orvana {
namespace {

// Every address is judged in its serialized form, so that form must read back as the same URL.
void expect_stable(const Url& url) {
  const auto again = Url::parse(url.href());
  expect(again.has_value(), "a serialized URL parses");
  expect(again->href() == url.href(), "a serialized URL reads back as itself");
  expect(again->origin() == url.origin(), "a serialized URL keeps its origin");
}

}  // namespace
}  // namespace orvana

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvana;
  const std::vector<std::string_view> lines = lines_of(text_of(data, size));
  if (lines.empty()) return 0;
  auto url = Url::parse(lines[0]);
  if (!url) return 0;
  expect_stable(*url);

  if (lines.size() > 1) {
    if (const auto resolved = url->resolve(lines[1])) expect_stable(*resolved);
  }
  if (lines.size() > 3 && url->is_hierarchical()) {
    url->append_query_pair(lines[2], lines[3]);
    expect_stable(*url);
  }
  return 0;
}
