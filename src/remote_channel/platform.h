#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <variant>

#include "remote_channel/host.h"

// What a platform gives the manager.

namespace orvana {

// A login that the platform has accepted. The manager stores it, switches the channel on, logs the
// line and starts the channel.
struct ChannelCredentials {
  RemoteStore::Change store;
  std::string log_line;
};

// How a binding ends. Once it is cancelled, nothing that it reports counts.
struct QrTimedOut {};
struct QrExpired {
  std::string message;
};
struct QrDenied {
  std::string message;
  std::string reason;
};
using QrOutcome = std::variant<QrTimedOut, QrExpired, QrDenied, ChannelCredentials>;

struct QrReports {
  std::function<void(QrStatus status, std::string_view message)> update_qr_status;
  std::function<void(std::string_view summary)> log_error;
};

// A code to scan, and how to learn what became of it.
struct QrBinding {
  QrSessionDto session;
  std::string log_line;
  // Runs as a task. It returns at once when the binding is cancelled.
  std::function<QrOutcome(const QrReports& reports, std::stop_token cancelled)> poll;
};

// Keeps one connection up. Any thread may call; a new run may begin before the last has returned.
class ChannelLoop {
 public:
  virtual ~ChannelLoop() = default;

  // Returns at once when `stop` is requested, and else only when trying again cannot help.
  virtual void run(ChannelHost& host, std::stop_token stop) = 0;
};

// There is one of each for the application's lifetime, and it owns the platform's token cache.
class ChatPlatform : public ChannelLoop {
 public:
  virtual Result<QrBinding> begin_qr_binding(RemoteStore& store, const NetworkSettings& network,
                                             std::stop_token stop) = 0;
  // The credentials have changed or gone.
  virtual void forget_tokens() = 0;
};

}  // namespace orvana
