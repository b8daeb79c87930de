// HTTPS GET requests over one process-wide connection pool (libcurl).
//
// Redirects are followed (at most 10), compressed bodies are unpacked, the
// proxy named in the environment is used and TLS is always verified, against
// the certificates named by SSL_CERT_FILE / SSL_CERT_DIR when those are set.
// Only http and https addresses are fetched, for requests and redirects.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  // True when a complete response arrived. False when none came or the
  // transfer broke off; `error` then says why and `body` holds what arrived.
  bool ok = false;
  std::string error;
  long status = 0;
  std::string body;
  // Values of the final response's Set-Cookie fields, in arrival order.
  std::vector<std::string> set_cookies;
};

// Call once before the first request and once after the last.
void HttpGlobalInit();
void HttpGlobalCleanup();

// Told of the body each time more of it arrives: all of it received so far,
// and the length the server announced for it (-1 when none).
using BodyWatcher = std::function<void(std::string_view received, std::int64_t announced_length)>;

// GETs `url` with `headers` added in their order. Safe to call from several
// threads at once.
HttpResponse HttpGet(const std::string& url, const HeaderList& headers, const BodyWatcher& watcher = nullptr);

}  // namespace platform
