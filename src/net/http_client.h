// HTTPS GET (and small POST) requests (libcurl), each bounded in size and time.
//
// Redirects are followed (at most 10), compressed bodies are unpacked, the
// proxy named in the environment is used and TLS is always verified, against
// the certificates named by SSL_CERT_FILE / SSL_CERT_DIR when those are set.
// Only http and https addresses are fetched, for requests and redirects.
//
// Threads: HttpGet and HttpGetInto may be called from any number of threads
// at once, between HttpGlobalInit and HttpGlobalCleanup. Finished transfer
// handles wait for the next request with their open connections, so requests
// to the same host reuse connections; the threads share only looked-up
// addresses and TLS sessions, never a connection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"
#include "settings.h"

namespace platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  // Ok when a complete response arrived with a status below 400. Else its
  // kind says which way it failed (transfer_result.h: kNetwork, kHttpStatus,
  // kTooLarge, kSlow, kRefused), its reason says why (in Chinese, without
  // the address), and `body` holds what arrived.
  work::Status result;
  long http_status = 0;  // of the final response; 0 when none came
  std::string body;
  // Values of the final response's Set-Cookie fields, in arrival order.
  std::vector<std::string> set_cookies;
  // The address the final response came from, after any redirect.
  std::string final_url;
};

// What one request may take before it is given up as failed. A value of 0
// or less sets no bound.
struct RequestLimits {
  // Body bytes, counted both as they come over the wire and as unpacked.
  std::int64_t most_bytes = settings::kMostListBytes;
  // The whole request, redirects included.
  long most_seconds = settings::kMostListSeconds;
  // A transfer that moves fewer than `slowest_bytes` in any `slowest_seconds`
  // fails with its own reason (SlowReason); 0 or less in either: no bound.
  std::int64_t slowest_bytes = settings::kSlowestTransferBytes;
  long slowest_seconds = settings::kSlowestTransferSeconds;
};

// A message-list, album or comment answer.
inline constexpr RequestLimits kListLimits{settings::kMostListBytes, settings::kMostListSeconds};
// An article page.
inline constexpr RequestLimits kPageLimits{settings::kMostPageBytes, settings::kMostPageSeconds};

// Why a body past `most_bytes` fails its request ("内容超过大小上限（…）"):
// also the words of a sink that bounds what it takes.
std::string TooLargeReason(std::int64_t most_bytes);

// Why a transfer slower than `limits` allow fails its request:
// "服务器长时间没有响应或传输过慢（2分钟内收到不足1KB），已放弃".
std::string SlowReason(const RequestLimits& limits);

// Call once before the first request and once after the last.
void HttpGlobalInit();
void HttpGlobalCleanup();

// Told of the body each time more of it arrives: all of it received so far,
// and the length the server announced for it (-1 when none).
using BodyWatcher = std::function<void(std::string_view received, std::int64_t announced_length)>;

// GETs `url` with `headers` added in their order; the body is kept in the
// response. An exception thrown by `watcher` fails the request (it never
// reaches the caller).
HttpResponse HttpGet(const std::string& url, const HeaderList& headers, const BodyWatcher& watcher = nullptr,
                     const RequestLimits& limits = kListLimits);

// Given each new piece of the body as it arrives (unpacked), and the length
// the server announced for the body (-1 when none). Returns false to end the
// transfer: the request then fails, and the sink's owner knows why.
using BodySink = std::function<bool(std::string_view piece, std::int64_t announced_length)>;

// The same GET, with the body handed to `sink` piece by piece and not kept:
// the response's body stays empty. `limits.most_bytes` bounds the body as
// sent; what it unpacks to is the sink's to bound. The sink may have been
// given pieces of a request that then failed.
HttpResponse HttpGetInto(const std::string& url, const HeaderList& headers, const BodySink& sink,
                         const RequestLimits& limits = kListLimits);

// POSTs `body` (form-encoded, as given) to `url`; otherwise as HttpGet. A
// redirect is followed as the platform's pages expect (the request turns
// into a GET).
HttpResponse HttpPost(const std::string& url, const HeaderList& headers, const std::string& body,
                      const RequestLimits& limits = kListLimits);

}  // namespace platform
