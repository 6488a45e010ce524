/*
 * Checks what is served for a path and which content policy goes with it. serve_asset returns a
 * body, a media type and, for the page, a policy; script and style sheet come without one. The
 * last test calls apply_content_security_policy directly, because it rewrites the HTML in place
 * and returns the policy that matches the rewritten text.
 */
#include "manifest/assets.h"

#include "base/text.h"
#include "manifest/embedded_page.h"
#include "support/results.h"

namespace orvana {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

TEST(AssetsTest, AnyPathThatNamesNoFileGetsThePageUnderItsPolicy) {
  for (const char* path : {"", "/", "/index.html/", "/%69ndex", "/assets/", "/../etc/passwd"}) {
    SCOPED_TRACE(path);
    const AssetResponse page = must(serve_asset(path));
    EXPECT_THAT(page.body, HasSubstr("<title>Orvana</title>"));
    EXPECT_EQ(page.media_type, "text/html");
    // An absent policy becomes "" and fails the match. Two script hashes are required, 44
    // characters each, which is the Base64 length of a 32-byte SHA-256 digest.
    EXPECT_THAT(page.content_security_policy.value_or(""),
                MatchesRegex("default-src 'self'; style-src 'self' 'unsafe-inline'; "
                             "img-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost; "
                             "script-src 'self'( 'sha256-[^']{44}'){2}"));
  }
}

TEST(AssetsTest, ThePageNamesItsScriptAndStyleSheetWhichComeWithoutAPolicy) {
  const std::string page = must(serve_asset("/")).body;
  for (const EmbeddedFile& file : kEmbeddedFiles) {
    // HTML is skipped because the page does carry a policy.
    if (file.key.ends_with(".html")) continue;
    EXPECT_THAT(page, HasSubstr(std::string(file.key)));
    const AssetResponse asset = must(serve_asset(file.key));
    EXPECT_EQ(asset.media_type, file.key.ends_with(".js") ? "text/javascript" : "text/css");
    EXPECT_EQ(asset.content_security_policy, std::nullopt);
  }
}

TEST(AssetsTest, EachNoncePlaceholderGetsANumberOfItsOwnThatThePolicyAdmits) {
  std::string html = "__SCRIPT_NONCE__ __SCRIPT_NONCE__ __STYLE_NONCE__";
  const std::string policy = apply_content_security_policy(html, {});
  // The placeholders are gone by now, so the pieces are the generated values in document order.
  const auto nonces = split(html, ' ');
  EXPECT_NE(nonces[0], nonces[1]);
  EXPECT_THAT(policy, HasSubstr(fmt::format("script-src 'self' 'nonce-{}' 'nonce-{}'", nonces[0],
                                            nonces[1])));
  EXPECT_THAT(policy, HasSubstr(fmt::format("'unsafe-inline' 'nonce-{}';", nonces[2])));
}

}  // namespace
}  // namespace orvana
