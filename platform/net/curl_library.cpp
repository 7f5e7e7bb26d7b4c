#include "platform/net/curl_library.h"

#include <dlfcn.h>

#include "platform/core/logger.h"

namespace pf::net::detail {
namespace {

// The soname of the libcurl the headers describe (its ABI has kept this
// name since 2006).
constexpr const char* kSoname = "libcurl.so.4";

template <class Fn>
bool bind(void* handle, const char* name, Fn*& out) {
  out = reinterpret_cast<Fn*>(dlsym(handle, name));
  if (out == nullptr) logError("pf.net", "libcurl lacks %s", name);
  return out != nullptr;
}

const CurlLibrary* open() {
  // Never closed: the library's threads and state last as long as the process.
  void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    logError("pf.net", "cannot open %s: %s", kSoname, why != nullptr ? why : "unknown");
    return nullptr;
  }
  static CurlLibrary library;
  CurlLibrary& c = library;
  const bool all = bind(handle, "curl_global_init", c.global_init) &&
                   bind(handle, "curl_easy_init", c.easy_init) &&
                   bind(handle, "curl_easy_setopt", c.easy_setopt) &&
                   bind(handle, "curl_easy_getinfo", c.easy_getinfo) &&
                   bind(handle, "curl_easy_cleanup", c.easy_cleanup) &&
                   bind(handle, "curl_multi_init", c.multi_init) &&
                   bind(handle, "curl_multi_add_handle", c.multi_add_handle) &&
                   bind(handle, "curl_multi_remove_handle", c.multi_remove_handle) &&
                   bind(handle, "curl_multi_perform", c.multi_perform) &&
                   bind(handle, "curl_multi_info_read", c.multi_info_read) &&
                   bind(handle, "curl_multi_poll", c.multi_poll) &&
                   bind(handle, "curl_multi_wakeup", c.multi_wakeup) &&
                   bind(handle, "curl_slist_append", c.slist_append) &&
                   bind(handle, "curl_slist_free_all", c.slist_free_all) &&
                   bind(handle, "curl_mime_init", c.mime_init) &&
                   bind(handle, "curl_mime_free", c.mime_free) &&
                   bind(handle, "curl_mime_addpart", c.mime_addpart) &&
                   bind(handle, "curl_mime_name", c.mime_name) &&
                   bind(handle, "curl_mime_data", c.mime_data) &&
                   bind(handle, "curl_mime_filedata", c.mime_filedata) &&
                   bind(handle, "curl_mime_filename", c.mime_filename) &&
                   bind(handle, "curl_mime_type", c.mime_type);
  return all ? &library : nullptr;
}

}  // namespace

const CurlLibrary* curlLibrary() {
  static const CurlLibrary* const library = open();
  return library;
}

}  // namespace pf::net::detail
