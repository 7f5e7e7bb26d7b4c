// libcurl, opened when the network thread first runs rather than when the
// program starts.
//
// Linked the ordinary way, libcurl and the two dozen libraries it needs (TLS,
// Kerberos, LDAP, SSH, IDN, HTTP/2, brotli...) were each opened, mapped and
// bound before main, on every launch, though nothing of them is needed for
// the first screen. Only the network thread calls curl, so it opens the
// library itself, in parallel with the start, and reaches it through this
// table of the functions it uses.
#pragma once

#include <curl/curl.h>

namespace pf::net::detail {

struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...);
  void (*easy_cleanup)(CURL* easy);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_perform)(CURLM* multi, int* running);
  CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
  CURLMcode (*multi_poll)(CURLM* multi, struct curl_waitfd* extra, unsigned int count, int timeoutMs,
                          int* ready);
  CURLMcode (*multi_wakeup)(CURLM* multi);
  curl_slist* (*slist_append)(curl_slist* list, const char* text);
  void (*slist_free_all)(curl_slist* list);
  curl_mime* (*mime_init)(CURL* easy);
  void (*mime_free)(curl_mime* mime);
  curl_mimepart* (*mime_addpart)(curl_mime* mime);
  CURLcode (*mime_name)(curl_mimepart* part, const char* name);
  CURLcode (*mime_data)(curl_mimepart* part, const char* data, size_t size);
  CURLcode (*mime_filedata)(curl_mimepart* part, const char* path);
  CURLcode (*mime_filename)(curl_mimepart* part, const char* name);
  CURLcode (*mime_type)(curl_mimepart* part, const char* type);
};

// The library, opened on the first call (any thread; later calls wait for
// the first and share its answer). Null when libcurl cannot be opened or
// lacks one of the functions: every transfer then fails.
const CurlLibrary* curlLibrary();

// Null until some thread has opened the library whole; never waits.
const CurlLibrary* curlLibraryIfOpen();

}  // namespace pf::net::detail
