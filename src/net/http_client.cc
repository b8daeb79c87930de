#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>

#include "base/mutex.h"
#include "net/curl_transport.h"
#include "net/transfer_result.h"

namespace platform {

using transport::Exceeds;
using transport::Stop;

namespace {

// Connections one handle keeps open for its next requests: the platform's
// host, and now and then a redirect's. Handles never share connections
// (libcurl does not support a shared connection cache across threads), so
// reuse comes from handing finished handles to the next request.
constexpr long kKeptConnectionsPerHandle = 4;

#ifdef CURL_WRITEFUNC_ERROR
constexpr size_t kWriteFailed = CURL_WRITEFUNC_ERROR;
#else
constexpr size_t kWriteFailed = 0;
#endif

// Bodies are reserved at their announced length, up to this, so a page of
// megabytes is not copied over and over as it grows.
constexpr curl_off_t kMostReserved = 64 * 1024 * 1024;

// One request's state, shared by its callbacks.
struct Transfer {
  CURL* curl;
  RequestLimits limits;
  std::string* body;           // where the body is kept; null with a sink
  const BodyWatcher* watcher;  // told of the body kept so far
  const BodySink* sink;        // given each piece instead of keeping it
  std::vector<std::string>* set_cookies;
  curl_off_t announced_length = -1;
  bool announced_read = false;
  std::int64_t unpacked = 0;
  Stop stop = Stop::kNone;
};

// Runs `step`; any exception becomes a stop instead of unwinding into
// libcurl's C frames.
template <typename Step>
bool Guarded(Transfer& transfer, Step step) noexcept {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    transfer.stop = Stop::kNoMemory;
  } catch (...) {
    transfer.stop = Stop::kReceiverFailed;
  }
  return false;
}

void ReadAnnouncedLength(Transfer& transfer) {
  transfer.announced_read = true;
  curl_off_t length = -1;
  if (curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
    transfer.announced_length = length;
  }
}

// Takes one piece of the unpacked body; false when the transfer must end.
bool TakePiece(Transfer& transfer, std::string_view piece) {
  if (!transfer.announced_read) ReadAnnouncedLength(transfer);
  if (Exceeds(transfer.announced_length, transfer.limits.most_bytes)) {
    transfer.stop = Stop::kTooLarge;
    return false;
  }
  if (transfer.sink != nullptr) {
    // The body as sent so far: progress reports come too seldom to bound it.
    curl_off_t sent = 0;
    if (curl_easy_getinfo(transfer.curl, CURLINFO_SIZE_DOWNLOAD_T, &sent) == CURLE_OK &&
        Exceeds(sent, transfer.limits.most_bytes)) {
      transfer.stop = Stop::kTooLarge;
      return false;
    }
    if (!*transfer.sink || (*transfer.sink)(piece, transfer.announced_length)) return true;
    transfer.stop = Stop::kRefused;
    return false;
  }
  transfer.unpacked += static_cast<std::int64_t>(piece.size());
  if (Exceeds(transfer.unpacked, transfer.limits.most_bytes)) {
    transfer.stop = Stop::kTooLarge;
    return false;
  }
  std::string& body = *transfer.body;
  if (body.empty() && transfer.announced_length > 0) {
    curl_off_t reserve = std::min(transfer.announced_length, kMostReserved);
    if (transfer.limits.most_bytes > 0) reserve = std::min<curl_off_t>(reserve, transfer.limits.most_bytes);
    body.reserve(static_cast<std::size_t>(reserve));
  }
  // Once a doubling or two would reach the limit, the limit is all the body
  // may still need: it is reserved at once, and a large body is copied once
  // more instead of twice (a 64 MB body without announced length peaked at
  // 30 + 60 + 64 MB as it grew).
  const std::size_t needed = body.size() + piece.size();
  if (needed > body.capacity() && transfer.limits.most_bytes > 0 &&
      body.capacity() * 4 > static_cast<std::size_t>(transfer.limits.most_bytes)) {
    body.reserve(std::max(needed, static_cast<std::size_t>(transfer.limits.most_bytes)));
  }
  body.append(piece);
  if (*transfer.watcher) (*transfer.watcher)(body, transfer.announced_length);
  return true;
}

size_t CollectBody(char* data, size_t size, size_t count, void* target) noexcept {
  auto& transfer = *static_cast<Transfer*>(target);
  const size_t length = size * count;
  return Guarded(transfer, [&] { return TakePiece(transfer, std::string_view(data, length)); }) ? length
                                                                                                : kWriteFailed;
}

// Bytes as they come over the wire, before unpacking, and the announced
// length: a compressed body is stopped on what was sent, not only on what it
// unpacks to.
int WatchProgress(void* target, curl_off_t download_total, curl_off_t download_now, curl_off_t, curl_off_t) noexcept {
  auto& transfer = *static_cast<Transfer*>(target);
  if (Exceeds(download_total, transfer.limits.most_bytes) || Exceeds(download_now, transfer.limits.most_bytes)) {
    transfer.stop = Stop::kTooLarge;
    return 1;
  }
  return 0;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char a = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (a != prefix[i]) return false;
  }
  return true;
}

// Keeps the Set-Cookie values of the last response only: every status line
// (a proxy's CONNECT answer, a redirect) starts a new set.
bool TakeHeader(std::vector<std::string>& cookies, std::string_view line) {
  if (line.substr(0, 5) == "HTTP/") {
    cookies.clear();
  } else if (StartsWithNoCase(line, "set-cookie:")) {
    line.remove_prefix(11);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    cookies.emplace_back(line);
  }
  return true;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* target) noexcept {
  auto& transfer = *static_cast<Transfer*>(target);
  const size_t length = size * count;
  return Guarded(transfer, [&] { return TakeHeader(*transfer.set_cookies, std::string_view(data, length)); })
             ? length
             : kWriteFailed;
}

// Finished handles wait here for the next request: making one afresh costs
// its buffers, an internal multi handle and a socket pair, for every request,
// and a handle keeps its open connections for the next. A handle waits with
// its options reset, pointing at nothing of a request.
constexpr std::size_t kMostIdleHandles = 32;
work::Mutex idle_lock;
std::vector<CURL*> idle_handles GUARDED_BY(idle_lock);

CURL* TakeHandle() {
  {
    const work::MutexLock hold(&idle_lock);
    if (!idle_handles.empty()) {
      CURL* curl = idle_handles.back();
      idle_handles.pop_back();
      return curl;
    }
  }
  return curl_easy_init();
}

void GiveBackHandle(CURL* curl) noexcept {
  curl_easy_reset(curl);
  {
    const work::MutexLock hold(&idle_lock);
    if (idle_handles.size() < idle_handles.capacity()) {
      idle_handles.push_back(curl);  // within capacity: cannot throw
      return;
    }
  }
  curl_easy_cleanup(curl);
}

// A handle from the pool, given back however the request ends.
class PooledHandle {
 public:
  PooledHandle() : curl_(TakeHandle()) {}
  ~PooledHandle() {
    if (curl_ != nullptr) GiveBackHandle(curl_);
  }
  PooledHandle(const PooledHandle&) = delete;
  PooledHandle& operator=(const PooledHandle&) = delete;
  CURL* get() const { return curl_; }

 private:
  CURL* curl_;
};

// The request's header lines, freed however the request ends.
class HeaderLines {
 public:
  explicit HeaderLines(const HeaderList& headers) {
    for (const auto& [name, value] : headers) {
      curl_slist* longer = curl_slist_append(lines_, (name + ": " + value).c_str());
      if (longer == nullptr) throw std::bad_alloc();
      lines_ = longer;
    }
  }
  ~HeaderLines() { curl_slist_free_all(lines_); }
  HeaderLines(const HeaderLines&) = delete;
  HeaderLines& operator=(const HeaderLines&) = delete;
  curl_slist* get() const { return lines_; }

 private:
  curl_slist* lines_ = nullptr;
};

void SetTransport(CURL* curl, const RequestLimits& limits) {
  transport::SetTransport(curl, limits.most_seconds, limits.slowest_bytes, limits.slowest_seconds);
  curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, kKeptConnectionsPerHandle);
}

void SetReceivers(CURL* curl, Transfer& transfer) {
  transport::SetReceivers(curl, CollectBody, WatchProgress, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
}

// The request shared by HttpGet, HttpGetInto and HttpPost: exactly one of
// `watcher` and `sink` is set; a POST when `post_body` is.
HttpResponse Get(const std::string& url, const HeaderList& headers, const BodyWatcher* watcher,
                 const BodySink* sink, const RequestLimits& limits, const std::string* post_body = nullptr) {
  HttpResponse response;
  const PooledHandle handle;
  CURL* curl = handle.get();
  if (curl == nullptr) {
    response.result = transport::NoRequestMade();
    return response;
  }
  const HeaderLines header_lines(headers);
  char error_text[CURL_ERROR_SIZE] = {};
  Transfer transfer{curl, limits, sink == nullptr ? &response.body : nullptr, watcher, sink, &response.set_cookies};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Handles are reused: each request says its method.
  if (post_body != nullptr) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_body->c_str());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_lines.get());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  SetTransport(curl, limits);
  transport::UseProxyFor(curl, url);
  SetReceivers(curl, transfer);
  // libcurl 8 counts a piece as received only after the sink had it, so the
  // count TakePiece reads would let one piece past the bound: libcurl itself
  // holds the body as sent to the bound.
  if (sink != nullptr && limits.most_bytes > 0) {
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.most_bytes));
  }

  const auto started = std::chrono::steady_clock::now();
  const CURLcode result = curl_easy_perform(curl);
  const auto took = std::chrono::steady_clock::now() - started;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.http_status);
  char* final_url = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &final_url) == CURLE_OK && final_url != nullptr) {
    response.final_url = final_url;
  }
  response.result =
      transport::TransferResult(transfer.stop, result, error_text, response.http_status, limits, took, url);
  return response;
}

}  // namespace

std::string TooLargeReason(std::int64_t most_bytes) { return transport::TooLargeText(most_bytes); }

std::string SlowReason(const RequestLimits& limits) {
  return transport::SlowText(limits.slowest_bytes, limits.slowest_seconds);
}

void HttpGlobalInit() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  {
    const work::MutexLock hold(&idle_lock);
    idle_handles.reserve(kMostIdleHandles);
  }
  transport::InitShared();
}

void HttpGlobalCleanup() {
  {
    const work::MutexLock hold(&idle_lock);
    for (CURL* curl : idle_handles) curl_easy_cleanup(curl);
    idle_handles.clear();
  }
  transport::CleanupShared();
  curl_global_cleanup();
}

HttpResponse HttpGet(const std::string& url, const HeaderList& headers, const BodyWatcher& watcher,
                     const RequestLimits& limits) {
  return Get(url, headers, &watcher, nullptr, limits);
}

HttpResponse HttpGetInto(const std::string& url, const HeaderList& headers, const BodySink& sink,
                         const RequestLimits& limits) {
  return Get(url, headers, nullptr, &sink, limits);
}

HttpResponse HttpPost(const std::string& url, const HeaderList& headers, const std::string& body,
                      const RequestLimits& limits) {
  const BodyWatcher none;
  return Get(url, headers, &none, nullptr, limits, &body);
}

}  // namespace platform
