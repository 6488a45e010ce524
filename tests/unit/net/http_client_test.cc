/*
 * Sends real requests with HttpClient to a peer process started for each test, and checks both
 * what the peer received and what the caller gets back. The fixture reads ports and file names
 * from the peer's greeting and builds a fresh client from options_ for each send(), so a test
 * changes options_ and the next request obeys. The path picks the peer's behaviour: "/held" keeps
 * back the end of its body, "/raw" answers with the given text, and an ordinary path returns a
 * JSON account of the request for echo() to parse. Tests of connection reuse hold one client
 * instead.
 */
#include "net/http_client.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include "base/encoding.h"
#include "base/task_group.h"
#include "support/environment.h"
#include "support/results.h"
#include "support/scratch_directory.h"
#include "support/stand_in.h"
#include "support/waiting.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;
using enum HttpError::Kind;

constexpr size_t kAnySize = SIZE_MAX;

template <typename T>
std::optional<HttpError::Kind> kind_of(const HttpResult<T>& result) {
  return result ? std::nullopt : std::optional(result.error().kind);
}

// `to` is encoded because it may be such a path itself: in redirect_path(302, redirect_path(301,
// "end")) the inner "&to=end" would otherwise become a parameter of the outer request.
std::string redirect_path(int status, std::string_view to) {
  return fmt::format("/redirect?status={}&to={}", status, form_encode(to));
}

class HttpClientTest : public testing::Test {
 protected:
  HttpClientTest() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      environment_.set(name, std::nullopt);
    }
  }

  std::string told(const char* key) const { return peer_.greeting().at(key); }
  int port(const char* key) const { return peer_.greeting().at(key); }

  // `address` may be relative to the plain server.
  Url url(std::string_view address) const {
    const Url base = must(Url::parse(fmt::format("http://127.0.0.1:{}", port("http_port"))));
    return must(base.resolve(address));
  }
  std::string secure(std::string_view host) const {
    return fmt::format("https://{}:{}", host, port("https_port"));
  }

  HttpClient client() const { return must(HttpClient::create(options_)); }
  // The client is a temporary that is gone when this returns, so a response whose body is read
  // later must not depend on it.
  HttpResult<HttpResponse> send(HttpRequest request, std::stop_token stop = {}) const {
    return client().send(std::move(request), std::move(stop));
  }
  HttpResult<HttpResponse> get(std::string_view address) const { return send({url(address)}); }
  HttpResult<std::string> fetch(std::string_view address) const {
    return TRY(get(address)).read_body(kAnySize);
  }
  // The request as the server received it.
  static Json echo(HttpResult<HttpResponse> response) {
    return must(parse_json(must(must(std::move(response)).read_body(kAnySize))));
  }

  // The order matters: peer_ takes the path of scratch_, and options_ takes the CA file from the
  // greeting of peer_. Destruction runs the other way, so the peer goes before its directory.
  ScopedEnvironment environment_;
  ScratchDirectory scratch_;
  StandIn peer_{"http_peer.js", {scratch_.path()}};
  HttpClientOptions options_{
      .network = {.ca_file = told("ca_file")}, .connect_timeout = kPatience, .timeout = kPatience};
};

TEST_F(HttpClientTest, RequestArrivesAsItWasGiven) {
  // The length is given because a NUL would end the literal: each character takes three bytes, so
  // 3 + 1 + 3 = 7.
  const std::string body = std::string("密\0钥", 7) + std::string(3'000'000, 'x');
  Json seen = echo(send({.url = url("/a b/%2F?q=中#fragment"),
                         .method = "PUT",
                         .headers = {{"Content-Type", "application/json"}, {"X-Empty", ""}},
                         .body = body}));
  EXPECT_EQ(seen["method"], "PUT");
  EXPECT_EQ(seen["url"], "/a%20b/%2F?q=%E4%B8%AD");
  EXPECT_TRUE(seen["body"] == body);
  EXPECT_EQ(seen["headers"]["content-type"], "application/json");
  EXPECT_EQ(seen["headers"]["x-empty"], "");
  EXPECT_FALSE(seen["headers"].contains("expect"));

  seen = echo(send({.url = url("/"), .method = "POST"}));
  EXPECT_EQ(seen["headers"]["content-length"], "0");
  EXPECT_FALSE(seen["headers"].contains("content-type"));

  EXPECT_EQ(must(must(send({.url = url("/"), .method = "HEAD"})).read_body(kAnySize)), "");
}

TEST_F(HttpClientTest, RequestThatCouldSayMoreThanItShouldIsRefused) {
  // A line break in a name, value or method would start a line of its own, as "a\r\nX-Evil: 1"
  // would add a header X-Evil. The last two addresses are valid URLs, so it is the client that has
  // to refuse them.
  const std::pair<HttpRequest, const char*> cases[] = {
      {{.url = url("/"), .headers = {{"X-Key", "a\r\nX-Evil: 1"}}}, "invalid header value"},
      {{.url = url("/"), .headers = {{"X-Key", std::string("a\0b", 3)}}}, "invalid header value"},
      {{.url = url("/"), .headers = {{"X-Evil: 1\nX-Key", "a"}}}, "invalid header name"},
      {{.url = url("/"), .headers = {{"X-Evil: 1", "a"}}}, "invalid header name"},
      {{.url = url("/"), .method = "GET /evil HTTP/1.1\r\nX:"}, "invalid HTTP method"},
      {{.url = url("file:///etc/passwd")}, "URL scheme is not allowed"},
      {{.url = url("//alice:s3cret@127.0.0.1/")}, "URL names a user"},
  };
  for (const auto& [request, message] : cases) EXPECT_EQ(message_of(send(request)), message);
}

TEST_F(HttpClientTest, AnyStatusIsAResponseAndOnlyItsOwnHeadersCount) {
  // An interim 103 comes before the real 404. The line " Location: b" starts with a space, so it
  // continues X-Folded, and X-Trailer follows the last chunk; neither may pass for a header of the
  // response. Of the two X-Twice values the first counts, without the spaces around it.
  HttpResponse response = must(get(
      "/raw?text=" + form_encode("HTTP/1.1 103 Early Hints\r\nLink: early\r\n\r\n"
                                 "HTTP/1.1 404 Not Found\r\nX-Twice:  one \r\nX-Twice: two\r\n"
                                 "X-Folded: a\r\n Location: b\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 "4\r\ngone\r\n0\r\nX-Trailer: late\r\n\r\n")));
  EXPECT_EQ(response.status(), 404);
  EXPECT_FALSE(response.is_success());
  EXPECT_EQ(must(response.read_body(kAnySize)), "gone");
  EXPECT_EQ(response.header("x-twice"), "one");
  EXPECT_EQ(response.header("X-Folded"), "a Location: b");
  for (const char* name : {"Link", " Location", "Location", "X-Trailer"}) {
    EXPECT_EQ(response.header(name), std::nullopt) << name;
  }
}

TEST_F(HttpClientTest, BrokenResponseIsAnError) {
  // These are no answer, no status line, a head cut short, 5 of 10 promised bytes, and chunks
  // without the closing zero chunk. The last two have a whole head and fail in the body, hence
  // fetch().
  for (const char* text : {"", "not HTTP at all\r\n\r\n", "HTTP/1.1 200 OK\r\nX-Cut: in the he",
                           "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort",
                           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nwhole\r\n"}) {
    EXPECT_EQ(kind_of(fetch("/raw?text=" + form_encode(text))), kOther) << text;
  }
  EXPECT_EQ(kind_of(get("/endless-head")), kOther);
}

TEST_F(HttpClientTest, BodyIsStreamedAndCapped) {
  // The peer sends "last" once "/release" is fetched, so the first read has to hand over "first"
  // while the body is unfinished. An empty chunk marks the end.
  HttpResponse response = must(get("/held"));
  EXPECT_EQ(must(response.read_chunk()), "first");
  must(fetch("/release"));
  EXPECT_EQ(must(response.read_chunk()), "last");
  EXPECT_EQ(must(response.read_chunk()), "");

  const auto read = [&](size_t limit) {
    return must(get("/bytes?count=5000000")).read_body(limit);
  };
  EXPECT_EQ(must(read(5'000'000)).size(), 5'000'000);
  EXPECT_EQ(message_of(read(4'999'999)), "response body is too large");
}

TEST_F(HttpClientTest, TimeOutsCoverTheHandshakeTheHeadAndTheBody) {
  // With the client's own time-out out of the way, the one in the request decides, and 0ms means
  // no time at all rather than no limit.
  options_.timeout = Duration::max();
  EXPECT_EQ(kind_of(send({.url = url("/silent"), .timeout = 50ms})), kTimeout);
  EXPECT_EQ(kind_of(send({.url = url("/silent"), .timeout = 0ms})), kTimeout);
  options_.connect_timeout = 50ms;
  EXPECT_EQ(kind_of(get(fmt::format("https://127.0.0.1:{}", port("mute_port")))), kTimeout);

  // The time-out grows until it is the body that runs into it.
  options_.connect_timeout = kPatience;
  // Nothing releases "/held" here, so once a head arrives the body must time out. A get() that
  // fails before that leads to another round with twice the time.
  for (options_.timeout = 100ms; options_.timeout < kPatience; options_.timeout *= 2) {
    if (auto response = get("/held")) {
      EXPECT_EQ(kind_of(response->read_body(kAnySize)), kTimeout);
      return;
    }
  }
  FAIL() << "no head arrived";
}

TEST_F(HttpClientTest, StopEndsTheWaitForTheHeadAndForTheBody) {
  const StopSoon soon;
  EXPECT_EQ(kind_of(send({url("/silent")}, soon.token())), kStopped);

  // The token given to send() also governs the body, so a StopSoon made before the call could fire
  // before the head. It is started afterwards and passed on; if its stop has already come, the
  // callback runs at once.
  std::stop_source stop;
  HttpResponse response = must(send({url("/held")}, stop.get_token()));
  const StopSoon later;
  const std::stop_callback pass_on(later.token(), [&] { stop.request_stop(); });
  EXPECT_EQ(kind_of(response.read_body(kAnySize)), kStopped);
}

TEST_F(HttpClientTest, RefusedConnectionIsToldApartWithoutTheAddress) {
  // A port that is taken, but on which nobody listens.
  const Descriptor socket(::socket(AF_INET, SOCK_STREAM, 0));
  ASSERT_TRUE(socket);
  sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
  ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size);

  const auto refused = get(fmt::format("http://127.0.0.1:{}/?secret", ntohs(address.sin_port)));
  EXPECT_EQ(kind_of(refused), kConnection);
  EXPECT_THAT(message_of(refused), testing::Not(testing::ContainsRegex("127|secret")));
}

TEST_F(HttpClientTest, CertificateMustBeTrustedAndNameTheHost) {
  EXPECT_EQ(message_of(get(secure("localhost"))), "ok");
  // A backslash counts as a slash in an https URL, so the host stays localhost. Read otherwise,
  // the part before the @ would be a user and the request would go to 127.0.0.1.
  EXPECT_EQ(echo(get(secure("localhost") + "\\@127.0.0.1:1/"))["url"], "/@127.0.0.1:1/");
  EXPECT_EQ(kind_of(get(secure("127.0.0.1"))), kConnection);
  options_.network.ca_file = scratch_ / "missing.pem";
  EXPECT_EQ(kind_of(get(secure("localhost"))), kConnection);
  options_.network.ca_file.reset();
  EXPECT_EQ(kind_of(get(secure("localhost"))), kConnection);
}

TEST_F(HttpClientTest, SystemProxyIsUsedUnlessItIsBypassed) {
  // no_proxy is still at its default here, so the variables are ignored and the peer's list of
  // proxied requests stays empty.
  environment_.set("HTTP_PROXY", told("proxy_url"));
  environment_.set("https_proxy", told("proxy_url"));
  EXPECT_EQ(echo(get(secure("localhost")))["url"], "/");
  EXPECT_EQ(must(fetch("/proxied")), "");

  options_.network.no_proxy = false;
  // Fetching "/proxied" must itself go around the proxy, or it would appear in the list it asks
  // for. The .test names are reserved and resolve nowhere, so an answer proves that the proxy was
  // used.
  environment_.set("no_proxy", "127.0.0.1");
  EXPECT_EQ(echo(get("http://peer.test/plain"))["url"], "/plain");
  EXPECT_EQ(echo(get("https://peer.test/tunnelled"))["url"], "/tunnelled");
  EXPECT_EQ(kind_of(get("https://refused.test/")), kConnection);
  EXPECT_EQ(must(fetch("/proxied")),
            "GET http://peer.test/plain\nCONNECT peer.test:443\nCONNECT refused.test:443");
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyAsFarAsThePolicyAllows) {
  // The 302 leads to the 301, which leads to "/end". By default the first redirect is itself the
  // response, a limit of 1 fails at the second hop, and 2 is enough.
  const std::string twice = redirect_path(302, redirect_path(301, "end"));
  EXPECT_EQ(must(get(twice)).status(), 302);
  options_.redirects.limit = 1;
  EXPECT_EQ(message_of(get(twice)), "too many redirects");
  options_.redirects.limit = 2;
  EXPECT_EQ(echo(get(twice))["url"], "/end");
  // A Location that cannot be parsed gives back the redirect response, while a target that parses
  // but is not allowed is an error.
  EXPECT_EQ(must(get(redirect_path(302, "http://[broken"))).status(), 302);
  EXPECT_EQ(message_of(get(redirect_path(302, "file:///etc/passwd"))), "URL scheme is not allowed");
  EXPECT_EQ(message_of(get(redirect_path(302, url("//alice@127.0.0.1/end").href()))),
            "URL names a user");

  options_.redirects.check = [](const Url& target) -> Result<> {
    if (target.path() == "/end") return fail("不可以");
    return {};
  };
  EXPECT_EQ(message_of(get(twice)), "不可以");
}

TEST_F(HttpClientTest, RedirectKeepsCredentialsWithinTheOriginAndBodiesOnlyWhenAskedTo) {
  options_.redirects.limit = 2;
  // The 307 case leaves the origin and comes back: credentials dropped on the way out must not
  // reappear, though the body is carried through both hops.
  const struct {
    int status;
    std::string to;
    bool keeps_body;
    bool keeps_credentials;
  } cases[] = {
      {302, "/", false, true},
      {308, "/", true, true},
      {303, secure("localhost"), false, false},
      {307, secure("localhost") + redirect_path(307, url("/").href()), true, false},
  };
  for (const auto& [status, to, keeps_body, keeps_credentials] : cases) {
    SCOPED_TRACE(status);
    // Header names differ in case here because they must be matched without regard to it. A
    // Content-Length of 4 left on a GET without a body would make the peer wait for bytes that
    // never come.
    Json seen = echo(send({.url = url(redirect_path(status, to)),
                           .method = "POST",
                           .headers = {{"authorization", "Bearer key"},
                                       {"Cookie", "key"},
                                       {"Content-Type", "text/plain"},
                                       {"Content-Length", "4"}},
                           .body = "body"}));
    EXPECT_EQ(seen["method"], keeps_body ? "POST" : "GET");
    EXPECT_EQ(seen["body"], keeps_body ? "body" : "");
    EXPECT_EQ(seen["headers"].contains("content-type"), keeps_body);
    EXPECT_EQ(seen["headers"].contains("authorization"), keeps_credentials);
    EXPECT_EQ(seen["headers"].contains("cookie"), keeps_credentials);
  }
}

TEST_F(HttpClientTest, ConnectionIsReusedUnlessItsResponseWasAbandoned) {
  const HttpClient shared = client();
  const auto client_port = [&] {
    return echo(shared.send({url(secure("localhost"))}, {}))["port"];
  };
  const Json first = client_port();
  EXPECT_EQ(client_port(), first);
  // This response is dropped with its body unfinished, so its connection cannot carry another
  // request.
  must(shared.send({url(secure("localhost") + "/held")}, {}));
  EXPECT_NE(client_port(), first);
}

TEST_F(HttpClientTest, ConnectionThatLayUnusedPastItsLifetimeIsClosedThen) {
  options_.idle_lifetime = 1s;
  const HttpClient shared = client();
  const auto connection = [&] { return echo(shared.send({url("/")}, {}))["connection"]; };
  const Json first = connection();
  EXPECT_EQ(connection(), first);
  // fetch() asks over a client of its own, which leaves the idle connection untouched. Zero is
  // awaited before `shared` is used again, so the connection must close by itself and not at the
  // next request.
  EXPECT_EQ(must(fetch("/open")), "1");
  std::this_thread::sleep_for(1200ms);
  EXPECT_TRUE(eventually([&] { return must(fetch("/open")) == "0"; }));
  EXPECT_NE(connection(), first);
}

TEST_F(HttpClientTest, ThreadsThatShareAClientGetTheirOwnAnswers) {
  const HttpClient shared = client();
  std::atomic<int> answered = 0;
  TaskGroup tasks;
  for (int task = 0; task < 8; ++task) {
    tasks.spawn([&, task](std::stop_token stop) {
      for (int i = 0; i < 20; ++i) {
        const std::string path = fmt::format("/{}/{}", task, i);
        // No two paths are alike, so an answer handed to the wrong thread adds nothing to the
        // count.
        answered += echo(shared.send({url(path)}, stop))["url"] == path;
      }
    });
  }
  tasks.wait();
  EXPECT_EQ(answered, 8 * 20);
}

}  // namespace
}  // namespace orvana
