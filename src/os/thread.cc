#include "os/thread.h"

#include <cerrno>

#include <pthread.h>

namespace orvana {

IoResult<> run_on_thread(const char* name, size_t stack_bytes, const std::function<void()>& work) {
  std::function<void()> body = [&] {
    pthread_setname_np(pthread_self(), name);
    work();
  };
  const auto enter = [](void* function) -> void* {
    (*static_cast<std::function<void()>*>(function))();
    return nullptr;
  };

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_t thread{};
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  if (error == 0) error = pthread_create(&thread, &attributes, enter, &body);
  pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected(std::error_code(error, std::generic_category()));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace orvana
