/*
 * Compares the URL parser with the URL class of Node, then checks against fixed values what
 * concerns loopback, origins and edits. For a comparison, a table of texts goes to one Node
 * process as JSON, and its answers come back as one line in the same order, to be matched entry by
 * entry. The tests therefore need a program named node that can be started.
 */
#include "base/url.h"

#include "base/record.h"
#include "os/child_process.h"
#include "support/results.h"
#include "support/waiting.h"

namespace orvana {
namespace {

using Texts = std::vector<std::string>;

Url url_of(std::string_view text) {
  return must(Url::parse(text));
}

// Node's versions differ from each other, and from the URL Standard, in a few corners: "^" and "|"
// in a path, ".." at the root of a custom scheme, invalid Punycode. The tables stay out of those.
void expect_same_as_node(const Texts& texts, std::optional<std::string> base = {}) {
  // With -e there is no script path in process.argv, so slice(1) drops only the program. A base of
  // null has to become undefined, since URL would read null as the text "null" and refuse every
  // entry. The catch is inside describe so that one refused text does not end the whole table.
  constexpr char kScript[] = R"(
    const [texts, base] = process.argv.slice(1).map((argument) => JSON.parse(argument));
    const describe = (text) => {
      try {
        const url = new URL(text, base ?? undefined);
        return [url.href, url.hostname, url.pathname].join(" ");
      } catch {
        return "refused";
      }
    };
    console.log(JSON.stringify(texts.map(describe)));)";
  // JSON escapes control characters, which lets even a NUL pass within a program argument.
  auto node = must(
      ChildProcess::spawn({.program = "node",
                           .arguments = {"-e", kScript, to_json_text(texts), to_json_text(base)},
                           .output = Stream::kPipe}));
  const auto expected =
      must(from_json_text<Texts>(must(node.output().read_line(SIZE_MAX, {}, patiently()))));

  for (size_t i = 0; i < texts.size(); ++i) {
    const auto url = base ? url_of(*base).resolve(texts[i]) : Url::parse(texts[i]);
    // A URL without a host is shown with an empty one, as Node's hostname does, so both sides have
    // the same three fields.
    const std::string found = url ? fmt::format("{} {} {}", url->href(),
                                                url->host().value_or(UrlHost()).text, url->path())
                                  : "refused";
    EXPECT_EQ(found, expected.at(i)) << texts[i] << " against " << base.value_or("nothing");
    // What href writes must parse to an equal URL, or a stored address would change its meaning
    // when read again.
    EXPECT_TRUE(!url || url_of(url->href()) == *url) << texts[i] << " does not read back";
  }
}

TEST(UrlTest, HostsAgreeWithNode) {
  const Texts hosts[] = {
      {"ExAmPle.COM", "a..b.", "a_b", "-a-", "%41.test", "a%2fb", "a%25b", "a b", "a<b", "a%00",
       ""},
      {"中文.测试", "faß.de", "ＡＢ。test", "a\u00ADb", "e\u0301", "%E4%B8%AD", "%FF", "😀.test",
       "XN--FIQ228C", "a\u200Db", "\u00AD", "a℀b", "a＠b", "אב.test"},
      {"127.1", "0x7F.1", "0177.0.0.1", "2130706433", "0x", "1.2.3.4.", "１.２", "1.2.65535",
       "4294967295", "4294967296", "1.2.3.256", "256.1", "1.2.3.4.5", "08", "1..2", "a.1", "1.a",
       "99999999999999999999999"},
      {"[::]", "[0:0:0:0:0:0:0:1]", "[1:0:0:2:0:0:3:4]", "[1:0:0:2:0:0:0:3]", "[1:0:2:3:4:5:6:7]",
       "[00AB::]", "[::ffff:1.2.3.4]", "[::1.2.3]", "[::1.2.3.04]", "[1::2::3]", "[::1%25eth0]",
       "[::1", "[::1]x", "[]", "[::1]:8"},
      {"a:443", "a:80", "a:", "a:000443", "a:0", "a:65535", "a:65536", "a:-1", "a:8x", ":8"},
      {"u:p@a", "u@a", ":@a", ":p@a", "a@b:c@d:e@f", "中 ;=@a", "u@", "a\\@b", "a#@b", "a?@b"},
  };
  Texts texts;
  for (const Texts& group : hosts) {
    for (const std::string& host : group) texts.push_back(fmt::format("https://{}/", host));
  }
  expect_same_as_node(texts);
}

TEST(UrlTest, SchemesAndPathsAgreeWithNode) {
  // The same text can mean different things under http and under a custom scheme. A backslash
  // counts as a slash only in the former, and 0x7F.1 is an address there but a plain name under
  // orvana. The row with a NUL gives its length, 12, because the literal would otherwise end at
  // that byte.
  expect_same_as_node({
      "",
      "a.test",
      "//a.test",
      "1a://b",
      ":a",
      "http:",
      "http:a",
      "HTTP:\\\\a\\b",
      "http:////a",
      " \x01ht\ttp://a\n/b\r ",
      "ws://a:80",
      "wss://a:443?q",
      "ftp://a:21",
      "http://a/b/../../c/./d/.",
      "http://a/b/%2E%2e/c/.%2e",
      "http://a//b//..//...",
      "http://a/b\\..\\c",
      "http://a/%2f%zz%",
      "http://a/ \"<>`{}'中\x7F",
      "http://a/? \"<>`{}'中\\?#",
      "http://a/# \"<>`{}'中#?",
      std::string("http://a/b\0c", 12),
      "orvana://localhost",
      "orvana://Host:80/a/../b\\c?'",
      "orvana://中/",
      "orvana://0x7F.1/",
      "orvana://[::01]/",
      "orvana://a\\b/",
      "orvana://u@/",
      "orvana:///a",
      "orvana:/a/./b",
      "localhost:8080",
      "mailto:A B@中?x",
      "javascript:alert('/../')",
      "about:blank#a",
      "data:text/html,<p>",
      "file:///a/../b",
      "file://localhost/a",
      "file:a",
      "file://host/a",
      "file:///C|/../a",
  });
}

TEST(UrlTest, ReferencesAgreeWithNode) {
  // Against /b/c/d, "../x" gives /b/x, and "../../../x" stops at the root as /x. "https:x" is
  // relative to a base of the same scheme, but "http:x" against https names the host x.
  const Texts references = {"",    "x",    "./",      "../x",     "../../../x", "/x",      "//x/y",
                            "?x",  "#x",   "x?y#z",   "\\x",      "/\\x",       "///x",    "//",
                            "x:y", "./x:", "https:x", "https:/x", "http:x",     "orvana:x"};
  for (const char* base : {"https://u:p@a:8/b/c/d?q#f", "wss://a", "orvana://localhost/a/b?q"}) {
    expect_same_as_node(references, base);
  }
  // The path of about:blank has no segments to resolve against, so only the reference that is a
  // mere fragment is accepted.
  expect_same_as_node({"#x", "x", "?x", "/x"}, "about:blank");
}

TEST(UrlTest, EndlessInternationalNameIsRefused) {
  std::string name = "a";
  // The two marks have different combining classes and stand in the wrong order, with no base
  // letter between them. Normalizing the name would mean sorting one run of two million marks.
  for (int i = 0; i < 1'000'000; ++i) name += "\u0301\u0323";
  EXPECT_EQ(message_of(Url::parse("https://" + name)), "invalid international domain name");
}

TEST(UrlTest, LookAlikesAreNeitherLoopbackNorTheSameOrigin) {
  for (const char* text : {"http://LOCALHOST:1", "http://0x7f.9", "http://[0::1]"}) {
    EXPECT_TRUE(url_of(text).is_loopback()) << text;
  }
  for (const char* text : {"http://127.0.0.1.test", "http://localhost@a", "http://0", "a:b"}) {
    EXPECT_FALSE(url_of(text).is_loopback()) << text;
  }
  const Url url = url_of("https://u:p@a.test:443/x?y");
  EXPECT_EQ(url.origin(), "https://a.test");
  EXPECT_TRUE(url.has_same_origin(url_of("https://A.test")));
  // These differ from the URL in scheme, in port and in host. In the last one a.test is only a
  // user name.
  for (const char* text : {"http://a.test:443", "https://a.test:8", "https://a.test@b.test"}) {
    EXPECT_FALSE(url.has_same_origin(url_of(text))) << text;
  }
}

TEST(UrlTest, EditsCannotSpillIntoAnotherComponent) {
  Url url = url_of("https://a.test/old?old#f");
  // The dots are resolved first, which removes x. A bare ? or # left in the path would start a
  // query or a fragment when the href is read again, so they are escaped.
  url.set_path("//b.test/x/../?#");
  url.set_query("q=#");
  // A pair is form encoded, with a space as +. An & or = of the value has to be escaped, or it
  // would read as another pair.
  url.append_query_pair("a b", "&=");
  EXPECT_EQ(url.href(), "https://a.test//b.test/%3F%23?q=%23&a+b=%26%3D#f");
}

}  // namespace
}  // namespace orvana
