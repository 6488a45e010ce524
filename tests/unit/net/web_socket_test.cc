/*
 * Connects WebSocket to a peer process and checks how messages travel and how waits and
 * connections end. The peer takes some texts as orders, such as "ping" or "cut", and sends other
 * messages back unchanged; after() connects and gives an order, and next() waits for what comes.
 * Connections use network_ as it stands at that moment, so a test changes it before connect().
 */
#include "net/web_socket.h"

#include <set>

#include "base/task_group.h"
#include "support/environment.h"
#include "support/results.h"
#include "support/scratch_directory.h"
#include "support/stand_in.h"
#include "support/waiting.h"

namespace orvana {
namespace {

using namespace std::chrono_literals;
using enum WebSocketMessage::Kind;
using testing::HasSubstr;

constexpr size_t kLargestMessage = 16 << 20;

class WebSocketTest : public testing::Test {
 protected:
  std::string told(const char* key) const { return peer_.greeting().at(key); }
  std::string at_localhost(const char* key) const {
    return "wss://localhost" + told(key).substr(told(key).rfind(':'));
  }

  auto connect(const std::string& address, std::stop_token stop = {},
               Deadline deadline = patiently()) {
    return WebSocket::connect(must(Url::parse(address)), network_, stop, deadline);
  }
  // A connection whose peer has been given this order.
  std::shared_ptr<WebSocket> after(std::string order) {
    auto socket = must(connect(told("by_address")));
    socket->send({kText, std::move(order)});
    return socket;
  }
  static WebSocketMessage next(WebSocket& socket) { return must(socket.receive({}, patiently())); }

  ScratchDirectory scratch_;
  StandIn peer_{"web_socket_peer.js", {scratch_.path()}};
  NetworkSettings network_{.no_proxy = false, .ca_file = told("ca_file")};
};

TEST_F(WebSocketTest, GoesStraightToThePeerAndCarriesBothKindsOfMessage) {
  ScopedEnvironment environment;
  // network_ does not switch proxies off, and no proxy is expected at port 1, so a connection that
  // followed these variables would fail.
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy"}) {
    environment.set(name, "http://127.0.0.1:1");
  }
  for (const std::string& origin : {told("plain"), told("by_address"), at_localhost("by_name")}) {
    const auto socket = must(connect(origin + "/a b?ticket=1#here"));
    socket->send({kText, "describe"});
    const Json request = must(parse_json(next(*socket).bytes));
    EXPECT_EQ(request["url"], "/a%20b?ticket=1");
    EXPECT_EQ(request["headers"]["host"], origin.substr(origin.find("//") + 2));

    for (const WebSocketMessage& sent : {WebSocketMessage{kBinary, {"\0\xff", 2}}, {kText, "好"}}) {
      socket->send(sent);
      const WebSocketMessage echo = next(*socket);
      EXPECT_EQ(std::tie(echo.kind, echo.bytes), std::tie(sent.kind, sent.bytes));
    }
  }
}

TEST_F(WebSocketTest, RefusesACertificateOfAnotherHostOrAuthority) {
  const auto refused = HasSubstr("certificate verify failed");
  // The first two have the right authority and the wrong host, the last the right host and no
  // known authority.
  EXPECT_THAT(message_of(connect(told("by_name"))), refused);
  EXPECT_THAT(message_of(connect(at_localhost("by_address"))), refused);
  network_.ca_file.reset();
  EXPECT_THAT(message_of(connect(told("by_address"))), refused);
}

TEST_F(WebSocketTest, AStalledHandshakeYieldsToTheDeadlineAndToAStop) {
  // Each attempt has one way to end: the first is given no stop, the second no deadline.
  EXPECT_EQ(connect(told("stalling"), {}, deadline_after(100ms)).error().kind,
            HttpError::Kind::kTimeout);
  const StopSoon stop;
  EXPECT_EQ(connect(told("stalling"), stop.token(), kNoDeadline).error().kind,
            HttpError::Kind::kStopped);
}

TEST_F(WebSocketTest, GoesOnAfterAWaitThatEndedEmpty) {
  const auto socket = must(connect(told("by_address")));
  EXPECT_EQ(socket->receive({}, deadline_after(20ms)).error(), WaitError::kTimedOut);
  const StopSoon stop;
  EXPECT_EQ(socket->receive(stop.token(), kNoDeadline).error(), WaitError::kStopped);
  socket->send({kText, "still"});
  EXPECT_EQ(next(*socket).bytes, "still");
}

TEST_F(WebSocketTest, AnswersAPingAndCountsItAsASignOfLife) {
  EXPECT_EQ(next(*after("ping")).bytes, "pong 7");

  const auto socket = after("ping-only");
  const auto before = socket->last_activity();
  // No message may arrive here: receive() must come back empty while last_activity() moves on
  // because of the ping alone.
  EXPECT_TRUE(eventually([&] {
    return !socket->receive({}, deadline_after(10ms)) && socket->last_activity() > before;
  }));
}

TEST_F(WebSocketTest, OtherThreadsSendWhileOneReceives) {
  const auto socket = must(connect(told("by_address")));
  TaskGroup senders;
  for (int sender = 0; sender < 4; ++sender) {
    senders.spawn([&, sender](std::stop_token) {
      // The sender in front and the number at the end of 20,000 columns of padding make 4 * 50 =
      // 200 different texts, so a repeated echo would leave the set short.
      for (int i = 0; i < 50; ++i) socket->send({kText, fmt::format("{}{:>20000}", sender, i)});
    });
  }
  std::set<std::string> echoes;
  for (int i = 0; i < 200; ++i) echoes.insert(next(*socket).bytes);
  EXPECT_EQ(echoes.size(), 200);
}

TEST_F(WebSocketTest, EndsOnACloseACutGarbageOrAnOversizedMessage) {
  EXPECT_EQ(next(*after(fmt::format("bytes {}", kLargestMessage))).bytes.size(), kLargestMessage);

  // Code 4004 comes from the peer's close message; 0 stands for an end without one. The last order
  // is one byte over the size that has just been received whole.
  const std::pair<std::string, int> endings[] = {{"close 4004", 4004},
                                                 {"close-and-linger", 4004},
                                                 {"cut", 0},
                                                 {"garbage", 0},
                                                 {fmt::format("bytes {}", kLargestMessage + 1), 0}};
  for (const auto& [order, code] : endings) {
    const auto socket = after(order);
    EXPECT_EQ(socket->receive({}, patiently()).error(), WaitError::kClosed) << order;
    EXPECT_EQ(socket->close_code(), code) << order;
  }
}

TEST_F(WebSocketTest, APeerThatReadsNothingHoldsUpNeitherAStopNorTheClose) {
  const auto socket = after("mute");
  // Four messages of 16 MiB are far more than socket buffers usually take, so flush() cannot
  // finish, while send() has to return without waiting for the peer.
  for (int i = 0; i < 4; ++i) socket->send({kBinary, std::string(kLargestMessage, 'x')});
  const StopSoon stop;
  EXPECT_EQ(socket->flush(stop.token(), kNoDeadline).error(), WaitError::kStopped);
  socket->close();
  EXPECT_EQ(socket->receive({}, patiently()).error(), WaitError::kClosed);
}

}  // namespace
}  // namespace orvana
