#pragma once

#include <memory>
#include <utility>

#include <glib-object.h>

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

template <auto Release>
struct GlibDeleter {
  void operator()(auto* pointer) const { Release(pointer); }
};

// Owns one reference, or what another function releases.
template <typename T, auto Release = g_object_unref>
using Owned = std::unique_ptr<T, GlibDeleter<Release>>;

}  // namespace orvana
