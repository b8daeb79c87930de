// How a libcurl transfer of either HTTP unit ended, told as one Status, and
// the receivers both set on their handles. For http_client.cc and
// http_multi.cc only.
//
// Threads: every function may be called from any thread.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>

#include "base/status.h"
#include "net/http_client.h"

namespace platform::transport {

// Why a receiver of ours ended the transfer. A plain value: building a text
// inside a callback could itself run out of memory.
enum class Stop { kNone, kTooLarge, kNoMemory, kReceiverFailed, kRefused };

// Whether `bytes` are past a bound of `most` (0 or less: none).
inline bool Exceeds(std::int64_t bytes, std::int64_t most) { return most > 0 && bytes > most; }

// How a transfer under `limits` that libcurl ended with `result` (and its
// error text `detail`) after `took` went: a stop of ours first, then the
// total time and the slow transfer (libcurl reports both as a time-out),
// then libcurl's code, last an answer with `http_status` 400 or more (an
// error page in place of what was asked for is no answer: saved or read,
// it would pass for the article, the list or the comments). A host that
// could not be reached is told with the proxy for `url` (ProxyNote).
work::Status TransferResult(Stop stop, CURLcode result, const char* detail, long http_status,
                            const RequestLimits& limits, std::chrono::steady_clock::duration took,
                            const std::string& url);

// A request for which no handle or header lines could be made.
work::Status NoRequestMade();

// Points the body and progress callbacks of `curl` at `target`.
void SetReceivers(CURL* curl, curl_write_callback body, curl_xferinfo_callback progress, void* target);

}  // namespace platform::transport
