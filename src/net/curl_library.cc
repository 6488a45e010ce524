/*
 * Opens libcurl at run time and fills a table of function pointers, which the rest of the program
 * calls through. One static result holds either the ready table or the error text, and `load_curl`
 * must have succeeded before `curl` or the cleanup functions are used.
 */
#include "net/curl_library.h"

#include <dlfcn.h>

namespace orvana {
namespace {

// The name that the Debian package of the library's version 4 gives it, as the linker would.
constexpr const char* kLibraryName = "libcurl.so.4";

// An empty `error` means the library is ready. Otherwise some or all pointers may be null.
struct Loaded {
  CurlLibrary library{};
  std::string error;
};

template <typename Function>
bool resolve(void* library, const char* name, Function*& function, std::string& error) {
  function = reinterpret_cast<Function*>(::dlsym(library, name));
  // The first missing name is kept; later ones do not overwrite it.
  if (!function && error.empty()) error = fmt::format("libcurl 缺少 {}", name);
  return function != nullptr;
}

Loaded load() {
  Loaded loaded;
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call, and RTLD_LOCAL keeps
  // libcurl's symbols from objects loaded afterwards. The handle is never closed, because the
  // pointers lead into the library.
  void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = ::dlerror();
    loaded.error = fmt::format("无法加载 {}：{}", kLibraryName, reason ? reason : "未知错误");
    return loaded;
  }
  CurlLibrary& c = loaded.library;
  std::string& error = loaded.error;
  resolve(handle, "curl_global_init", c.global_init, error);
  resolve(handle, "curl_easy_strerror", c.easy_strerror, error);
  resolve(handle, "curl_easy_init", c.easy_init, error);
  resolve(handle, "curl_easy_setopt", c.easy_setopt, error);
  resolve(handle, "curl_easy_getinfo", c.easy_getinfo, error);
  resolve(handle, "curl_easy_cleanup", c.easy_cleanup, error);
  resolve(handle, "curl_multi_init", c.multi_init, error);
  resolve(handle, "curl_multi_add_handle", c.multi_add_handle, error);
  resolve(handle, "curl_multi_remove_handle", c.multi_remove_handle, error);
  resolve(handle, "curl_multi_perform", c.multi_perform, error);
  resolve(handle, "curl_multi_poll", c.multi_poll, error);
  resolve(handle, "curl_multi_wakeup", c.multi_wakeup, error);
  resolve(handle, "curl_multi_info_read", c.multi_info_read, error);
  resolve(handle, "curl_multi_cleanup", c.multi_cleanup, error);
  resolve(handle, "curl_slist_append", c.slist_append, error);
  resolve(handle, "curl_slist_free_all", c.slist_free_all, error);
  // Setup must wait for this test, since `global_init` or `easy_strerror` may itself be the null
  // pointer.
  if (!error.empty()) return loaded;
  if (const CURLcode code = c.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    error = c.easy_strerror(code);
  }
  return loaded;
}

const Loaded& loaded() {
  // A static local is initialized once, while other threads wait. A failure is kept as well, so
  // loading is not tried again.
  static const Loaded once = load();
  return once;
}

}  // namespace

Result<const CurlLibrary*> load_curl() {
  const Loaded& library = loaded();
  if (!library.error.empty()) return fail("{}", library.error);
  return &library.library;
}

const CurlLibrary& curl() {
  // No error is checked here: after a failed load the pointers may be null.
  return loaded().library;
}

void cleanup_multi(CURLM* multi) {
  curl().multi_cleanup(multi);
}

void cleanup_easy(CURL* easy) {
  curl().easy_cleanup(easy);
}

void free_lines(curl_slist* list) {
  curl().slist_free_all(list);
}

}  // namespace orvana
