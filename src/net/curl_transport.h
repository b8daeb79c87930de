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
#include <functional>
#include <string>
#include <string_view>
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

// Where a transfer's proxy comes from: a variable libcurl reads itself, the
// system's settings (given to libcurl), or nowhere (a direct connection).
struct ProxyChoice {
  enum class From { kVariable, kSystem, kNone };
  From from = From::kNone;
  std::string variable;  // kVariable: the variable's name
  std::string proxy;     // kVariable, kSystem: the proxy
};

// The choice for an address of `scheme`: the first proxy variable libcurl
// reads for it that is set (https: https_proxy, HTTPS_PROXY, all_proxy,
// ALL_PROXY; http: http_proxy, all_proxy, ALL_PROXY; an empty one counts as
// unset), else the proxy `system` names, else none. `variable` gives a
// variable's value ("" when unset); `system` is asked only when no variable is set.
ProxyChoice ChooseProxy(std::string_view scheme, const std::function<std::string(const char*)>& variable,
                        const std::function<std::string()>& system);

// Gives `curl` the proxy ChooseProxy picks for `url` with this process's
// variables and the system's settings (platform::SystemProxyFor, asked once
// per scheme, host and port of a run).
void UseProxyFor(CURL* curl, const std::string& url);

// For a failure to reach the host of `url`: "（经由代理 …）" naming the proxy
// in use (without any user name or password) and where it came from, or, with
// none, how to set one.
std::string ProxyNote(const std::string& url);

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
