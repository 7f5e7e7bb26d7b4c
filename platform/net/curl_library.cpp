/*
 * Loads libcurl at run time and fills one process-wide table with the addresses of the functions
 * the callers use. The first call to curlLibrary() does the loading and binding, and later calls
 * get the same pointer back. The result is also published through an atomic, so
 * curlLibraryIfOpen() can look at it without starting or awaiting a load.
 */
#include "platform/net/curl_library.h"

#include <atomic>

#include "platform/core/shared_library.h"

namespace pf::net::detail {
namespace {

// The soname of the libcurl the headers describe (its ABI has kept this
// name since 2006).
constexpr const char* kSoname = "libcurl.so.4";

const CurlLibrary* open() {
  // Never closed: the library's threads and state last as long as the process.
  void* handle = openSharedLibrary(kSoname, "QV_CURL_LIBRARY", "pf.net");
  if (handle == nullptr) return nullptr;
  auto bind = [handle](const char* name, auto*& out) { return bindSharedSymbol(handle, name, out, "pf.net"); };
  // Static storage keeps the returned pointer valid after this function ends.
  static CurlLibrary library;
  CurlLibrary& c = library;
  // Binding stops at the first name that fails, leaving the later fields null; the table is then
  // withheld below, so no caller sees it half filled.
  const bool all = bind("curl_global_init", c.global_init) &&
                   bind("curl_easy_init", c.easy_init) &&
                   bind("curl_easy_setopt", c.easy_setopt) &&
                   bind("curl_easy_getinfo", c.easy_getinfo) &&
                   bind("curl_easy_cleanup", c.easy_cleanup) &&
                   bind("curl_multi_init", c.multi_init) &&
                   bind("curl_multi_add_handle", c.multi_add_handle) &&
                   bind("curl_multi_remove_handle", c.multi_remove_handle) &&
                   bind("curl_multi_perform", c.multi_perform) &&
                   bind("curl_multi_info_read", c.multi_info_read) &&
                   bind("curl_multi_poll", c.multi_poll) &&
                   bind("curl_multi_wakeup", c.multi_wakeup) &&
                   bind("curl_slist_append", c.slist_append) &&
                   bind("curl_slist_free_all", c.slist_free_all) &&
                   bind("curl_mime_init", c.mime_init) &&
                   bind("curl_mime_free", c.mime_free) &&
                   bind("curl_mime_addpart", c.mime_addpart) &&
                   bind("curl_mime_name", c.mime_name) &&
                   bind("curl_mime_data", c.mime_data) &&
                   bind("curl_mime_filedata", c.mime_filedata) &&
                   bind("curl_mime_filename", c.mime_filename) &&
                   bind("curl_mime_type", c.mime_type);
  return all ? &library : nullptr;
}

// Set once the library is open whole.
std::atomic<const CurlLibrary*> opened{nullptr};

}  // namespace

const CurlLibrary* curlLibrary() {
  // The initializer runs once, so a null result is kept too: a failed open is not tried again.
  static const CurlLibrary* const library = [] {
    const CurlLibrary* l = open();
    // Stored after the table is filled, so a thread that loads a non-null pointer also sees its
    // fields set.
    opened.store(l);
    return l;
  }();
  return library;
}

const CurlLibrary* curlLibraryIfOpen() { return opened.load(); }

}  // namespace pf::net::detail
