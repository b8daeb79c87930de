#include "net/transfer_result.h"

#include <string>

#include "net/curl_transport.h"

namespace platform::transport {

using work::Status;
using Kind = work::Status::Kind;

Status TransferResult(Stop stop, CURLcode result, const char* detail, long http_status,
                      const RequestLimits& limits, std::chrono::steady_clock::duration took, const std::string& url) {
  switch (stop) {
    case Stop::kTooLarge: return {Kind::kTooLarge, TooLargeText(limits.most_bytes)};
    case Stop::kNoMemory: return {Kind::kNetwork, "内存不足"};
    case Stop::kReceiverFailed: return {Kind::kRefused, "处理收到的内容时出错"};
    case Stop::kRefused: return {Kind::kRefused, "内容被拒收"};
    case Stop::kNone: break;
  }
  // libcurl's own bound on a body as sent (http_client.cc sets it for a sink).
  if (result == CURLE_FILESIZE_EXCEEDED) return {Kind::kTooLarge, TooLargeText(limits.most_bytes)};
  if (result == CURLE_OPERATION_TIMEDOUT) {
    const long most = limits.most_seconds;
    const long window = limits.slowest_seconds;
    // The slow rule cannot fire before its whole window has passed, so a
    // time-out before then is the total time's. After it, the bound that was
    // reached: libcurl times on the raw monotonic clock, which the system's
    // slewing (at most 500 ppm) does not touch, so a millisecond per second.
    const bool slow_possible = limits.slowest_bytes > 0 && window > 0 && took >= std::chrono::seconds(window);
    const bool total_reached = most > 0 && took >= std::chrono::seconds(most) - std::chrono::milliseconds(most);
    if (most > 0 && (total_reached || !slow_possible)) return {Kind::kSlow, TooLongText(most)};
    return {Kind::kSlow, SlowText(limits.slowest_bytes, limits.slowest_seconds)};
  }
  if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_COULDNT_CONNECT) {
    return {Kind::kNetwork, FailureReason(result, detail) + ProxyNote(url)};
  }
  if (result != CURLE_OK) return {Kind::kNetwork, FailureReason(result, detail)};
  if (http_status >= 400) return {Kind::kHttpStatus, "服务器返回错误（HTTP " + std::to_string(http_status) + "）"};
  return {};
}

Status NoRequestMade() { return {Kind::kNetwork, "内存不足（无法创建网络请求）"}; }

void SetReceivers(CURL* curl, curl_write_callback body, curl_xferinfo_callback progress, void* target) {
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, target);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, target);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

}  // namespace platform::transport
