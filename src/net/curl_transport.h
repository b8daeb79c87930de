// What every libcurl transfer of the program has in common: the state its
// handles share, their transport settings, and the words for their failures.
// For the two HTTP units (http_client.cc, http_multi.cc) only.
//
// Threads: the shared state is made by HttpGlobalInit and ended by
// HttpGlobalCleanup (http_client.h); in between, every function may be called
// from any thread.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::transport {

// Looked-up addresses and TLS sessions, shared by every handle of the
// process; never connections (libcurl does not support a connection cache
// shared across threads). CleanupShared also ends every waiting session.
void InitShared();
void CleanupShared();

// Ends the thread and the multi handle that run every HttpGetMany call
// (http_multi.cc), once no call is left; CleanupShared calls it first.
void EndManyLoop() noexcept;

// Redirects followed (at most 10), http and https only for requests and
// redirects, compressed bodies unpacked, TLS always verified (against
// SSL_CERT_FILE / SSL_CERT_DIR when set), the shared state used; the whole
// transfer bounded by `most_seconds`, and a transfer that moves fewer than
// `slowest_bytes` in `slowest_seconds` given up (0 or less: no bound).
void SetTransport(CURL* curl, long most_seconds, std::int64_t slowest_bytes, long slowest_seconds);

// "内容超过大小上限（64MB）": a body past `most` bytes.
std::string TooLargeText(std::int64_t most);
// "下载时间过长，已放弃（超过5分钟）": a transfer past `most` seconds.
std::string TooLongText(long most);
// "服务器长时间没有响应或传输过慢（2分钟内收到不足1KB），已放弃": a transfer
// that moved fewer than `bytes` in `seconds`.
std::string SlowText(std::int64_t bytes, long seconds);
// Why libcurl ended a transfer with `result`, in the program's language,
// with libcurl's own `detail` (or its text for the code) behind it.
std::string FailureReason(CURLcode result, const char* detail);

}  // namespace platform::transport
