#pragma once

#include <functional>
#include <mutex>
#include <stop_token>
#include <string_view>

#include "base/queue.h"
#include "os/opener.h"
#include "shell/platform.h"

namespace orvana {

// Stands where the window, its page and the system's opener would: calls come from standard input
// and everything else goes to standard output, one JSON object a line. It quits at the input's end.
class LinePlatform final : public Platform, public Opener {
 public:
  Result<> connect_to_window_system(const AppContext&) override { return {}; }
  TitleBar title_bar() const override { return TitleBar::kNative; }
  Result<> open_main_window(const WindowSetup& setup, WindowDelegate& delegate) override;
  Window* main_window() override { return nullptr; }
  void deliver_event(const PageEvent& event) override;
  void run() override;
  void quit() override { quit_.request_stop(); }
  void post(std::function<void()> task) override { tasks_.push(std::move(task)); }

 private:
  Result<> open(const std::string& target) override;

  void read_input(std::stop_token stop);
  void receive(std::string_view line);
  void answer(const Json& id, const CommandOutcome& outcome);
  void print(const std::string& line);

  WindowDelegate* delegate_ = nullptr;
  Queue<std::function<void()>> tasks_;
  std::stop_source quit_;
  std::mutex output_mutex_;
};

}  // namespace orvana
