/*
 * Gives tests an HTTP peer that stalls at a chosen point. The constructor listens before it starts
 * the thread, so `origin` can be connected to at once. The thread takes one connection at a time,
 * waits for the first bytes of its request and answers without reading them.
 */
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include "base/descriptor.h"
#include "support/results.h"

namespace orvana {

// A loopback server that sends its n-th connection the n-th of `answers`, however incomplete, and
// then nothing more. It calls `on_silence` for each request after those.
class StallingPeer {
 public:
  explicit StallingPeer(
      std::vector<std::string> answers = {}, std::function<void()> on_silence = [] {})
      : listener_(socket(AF_INET, SOCK_STREAM, 0)) {
    // The port is left at zero, so the system picks a free one, and `getsockname` then writes it
    // into `address`.
    sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (bind(listener_.get(), generic, size) != 0 || listen(listener_.get(), 16) != 0 ||
        getsockname(listener_.get(), generic, &size) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    origin_ = fmt::format("http://127.0.0.1:{}", ntohs(address.sin_port));
    // The arguments are captured by value because the thread outlives the constructor's
    // parameters.
    thread_ = std::jthread([=, this](std::stop_token stop) { serve(answers, on_silence, stop); });
  }

  const std::string& origin() const { return origin_; }

  // A response whose body is `missing` bytes short of what its head announces.
  static std::string response(int status, std::string_view body = "", size_t missing = 0) {
    // The body `[]` with one byte missing is announced as 3, so a client waits for a byte that
    // never comes.
    return fmt::format("HTTP/1.1 {} \r\nConnection: close\r\nContent-Length: {}\r\n\r\n{}", status,
                       body.size() + missing, body);
  }

 private:
  static bool wait_for_input(int descriptor, const std::stop_token& stop) {
    pollfd watched{.fd = descriptor, .events = POLLIN};
    while (!stop.stop_requested()) {
      // Waits 10 ms at a time, so a requested stop is noticed soon even if nothing arrives.
      if (poll(&watched, 1, 10) > 0) return true;
    }
    return false;
  }

  void serve(const std::vector<std::string>& answers, const std::function<void()>& on_silence,
             const std::stop_token& stop) const {
    // Holds the connections open until serving ends. Closing one would show the client an end of
    // input where it should meet silence.
    std::vector<Descriptor> connections;
    for (size_t n = 0; wait_for_input(listener_.get(), stop); ++n) {
      const int connection =
          connections.emplace_back(accept(listener_.get(), nullptr, nullptr)).get();
      if (!wait_for_input(connection, stop)) return;
      if (n < answers.size()) {
        // The client may have given up already, and without this flag writing to it could end the
        // test process with SIGPIPE.
        send(connection, answers[n].data(), answers[n].size(), MSG_NOSIGNAL);
      } else {
        on_silence();
      }
    }
  }

  Descriptor listener_;
  std::string origin_;
  // Declared last and so destroyed first: it asks the thread to stop and joins it while the
  // listener is still open.
  std::jthread thread_;
};

}  // namespace orvana
