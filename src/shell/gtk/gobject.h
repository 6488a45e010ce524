#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include <glib-object.h>

#include "base/handle.h"

namespace orvana {

namespace signal_detail {

template <typename Handler, typename Signature>
struct Thunk;

template <typename Handler, typename R, typename... Args>
struct Thunk<Handler, R (Handler::*)(Args...) const> {
  static R call(Args... args, Handler* handler) { return (*handler)(args...); }
  static void destroy(void* handler, GClosure*) { delete static_cast<Handler*>(handler); }
};

}  // namespace signal_detail

// Connects a lambda, which must take exactly the signal's arguments, the instance first. It lives
// as long as the instance does.
template <typename Handler>
void connect(void* instance, const char* signal, Handler handler) {
  using Thunk = signal_detail::Thunk<Handler, decltype(&Handler::operator())>;
  g_signal_connect_data(instance, signal, G_CALLBACK(Thunk::call), new Handler(std::move(handler)),
                        Thunk::destroy, GConnectFlags());
}

// Has the main loop run the task once, when the source is ready. The caller keeps its reference.
// Any thread may call.
inline void run_from(GSource* source, std::function<void()> task) {
  // GLib hands the task to the main loop under locks of its own, which the thread sanitizer cannot
  // see. The flag makes the same hand-over visible to it.
  struct Task {
    std::function<void()> run;
    std::atomic<bool> handed_over;

    static Task& take(void* task) {
      static_cast<Task*>(task)->handed_over.load(std::memory_order_acquire);
      return *static_cast<Task*>(task);
    }
  };
  auto* handed = new Task{std::move(task), false};
  handed->handed_over.store(true, std::memory_order_release);
  const auto run = [](void* task) -> gboolean {
    Task::take(task).run();
    return G_SOURCE_REMOVE;
  };
  g_source_set_callback(source, run, handed, [](void* task) { delete &Task::take(task); });
  g_source_attach(source, nullptr);
}

inline void cancel_source(GSource* source) {
  g_source_destroy(source);
  g_source_unref(source);
}

// Owns one reference, or what another function releases.
template <typename T, auto Release = g_object_unref>
using Owned = Handle<T, Release>;

}  // namespace orvana
