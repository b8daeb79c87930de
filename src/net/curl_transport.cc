#include "net/curl_transport.h"

#include <cstdlib>

#include "base/mutex.h"

#ifdef _WIN32
#include "os/windows_text.h"
#else
#include <openssl/ssl.h>
#endif

namespace platform::transport {

namespace {

constexpr long kMostRedirects = 10;

CURLSH* shared = nullptr;
work::Mutex share_locks[CURL_LOCK_DATA_LAST];

// No callback lets an exception unwind through libcurl's C frames: a lock
// that cannot be taken ends the program here instead. libcurl pairs each
// lock with its unlock, in two calls the analysis cannot follow.
void LockShared(CURL*, curl_lock_data data, curl_lock_access, void*) noexcept NO_THREAD_SAFETY_ANALYSIS {
  share_locks[data].Lock();
}
void UnlockShared(CURL*, curl_lock_data data, void*) noexcept NO_THREAD_SAFETY_ANALYSIS {
  share_locks[data].Unlock();
}

// An environment variable as UTF-8, the form libcurl takes file names in.
std::string EnvironmentValue(const char* name) {
#ifdef _WIN32
  const wchar_t* value = _wgetenv(Widen(name).c_str());
  return value != nullptr ? Narrow(value) : std::string();
#else
  const char* value = std::getenv(name);
  return value != nullptr ? value : std::string();
#endif
}

// "N MB" for whole megabytes, else "N KB" or "N 字节".
std::string SizeText(std::int64_t bytes) {
  constexpr std::int64_t kKilo = 1024, kMega = 1024 * 1024;
  if (bytes % kMega == 0) return std::to_string(bytes / kMega) + "MB";
  if (bytes % kKilo == 0) return std::to_string(bytes / kKilo) + "KB";
  return std::to_string(bytes) + "字节";
}

std::string DurationText(long seconds) {
  if (seconds % 60 == 0) return std::to_string(seconds / 60) + "分钟";
  return std::to_string(seconds) + "秒";
}

#ifndef _WIN32
// OpenSSL reads this much from the socket at once: a page arrives in 16 KB
// TLS records, each otherwise read in two system calls (its header, then the
// rest) with a poll between them.
constexpr long kTlsReadAhead = 64 * 1024;

// Read-ahead is sound only where libcurl reads a connection until the socket
// has nothing more (8.x): libcurl 7 stops when OpenSSL holds no decrypted
// bytes, and waits on a socket whose data OpenSSL has already taken.
bool ReadAheadSound() {
  static const bool sound = curl_version_info(CURLVERSION_NOW)->version_num >= 0x080e00;
  return sound;
}

// Also: a peer that closes without TLS's closing message ends the stream as
// a plain close did with libcurl 7: what was cut is then told by the length,
// the chunks or the page's own end, in the words readers know ("内容不完整",
// "服务器没有返回任何内容"), not as a receive error. Schannel (Windows) has
// no such option: there such a close stays a receive error.
CURLcode TuneTls(CURL*, void* context, void*) noexcept {
  auto* tls = static_cast<SSL_CTX*>(context);
  SSL_CTX_set_options(tls, SSL_OP_IGNORE_UNEXPECTED_EOF);
  if (ReadAheadSound()) {
    SSL_CTX_set_default_read_buffer_len(tls, kTlsReadAhead);
    SSL_CTX_set_read_ahead(tls, 1);
  }
  return CURLE_OK;
}
#endif

}  // namespace

void InitShared() {
  shared = curl_share_init();
  curl_share_setopt(shared, CURLSHOPT_LOCKFUNC, LockShared);
  curl_share_setopt(shared, CURLSHOPT_UNLOCKFUNC, UnlockShared);
  curl_share_setopt(shared, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(shared, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

void CleanupShared() {
  EndManyLoop();
  curl_share_cleanup(shared);
  shared = nullptr;
}

void SetTransport(CURL* curl, long most_seconds, std::int64_t slowest_bytes, long slowest_seconds) {
  curl_easy_setopt(curl, CURLOPT_SHARE, shared);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMostRedirects);
  // A file:// or other address from a page or a redirect must never be read.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  // libcurl's rule is an average speed: bytes per second over the window.
  const bool slow_bound = slowest_bytes > 0 && slowest_seconds > 0;
  // Rounded up, so that fewer than `slowest_bytes` in the window is slower.
  const long slowest_speed =
      slow_bound ? static_cast<long>((slowest_bytes + slowest_seconds - 1) / slowest_seconds) : 0L;
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, slowest_speed);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, slow_bound ? slowest_seconds : 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, most_seconds > 0 ? most_seconds : 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
#ifndef _WIN32
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, TuneTls);
#endif
  // Trust what SSL_CERT_FILE / SSL_CERT_DIR name, as OpenSSL-based clients do.
  // libcurl copies the strings.
  const std::string cert_file = EnvironmentValue("SSL_CERT_FILE");
  const std::string cert_dir = EnvironmentValue("SSL_CERT_DIR");
  if (!cert_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, cert_file.c_str());
  if (!cert_dir.empty()) curl_easy_setopt(curl, CURLOPT_CAPATH, cert_dir.c_str());
}

std::string TooLargeText(std::int64_t most) { return "内容超过大小上限（" + SizeText(most) + "）"; }

std::string TooLongText(long most) { return "下载时间过长，已放弃（超过" + DurationText(most) + "）"; }

std::string SlowText(std::int64_t bytes, long seconds) {
  return "服务器长时间没有响应或传输过慢（" + DurationText(seconds) + "内收到不足" + SizeText(bytes) + "），已放弃";
}

std::string FailureReason(CURLcode result, const char* detail) {
  const char* reason;
  switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL: reason = "不支持的地址类型（只下载 http 和 https 地址）"; break;
    case CURLE_URL_MALFORMAT: reason = "链接格式不正确"; break;
    case CURLE_COULDNT_RESOLVE_PROXY: reason = "无法解析代理服务器的地址"; break;
    case CURLE_COULDNT_RESOLVE_HOST: reason = "无法解析服务器地址"; break;
    case CURLE_COULDNT_CONNECT: reason = "无法连接到服务器"; break;
    case CURLE_OPERATION_TIMEDOUT: reason = "服务器长时间没有响应"; break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: reason = "安全连接失败，无法验证服务器证书"; break;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: reason = "传输中断，收到的内容不完整"; break;
    case CURLE_GOT_NOTHING: reason = "服务器没有返回任何内容"; break;
    case CURLE_TOO_MANY_REDIRECTS: reason = "重定向次数过多"; break;
    case CURLE_BAD_CONTENT_ENCODING: reason = "无法解压服务器返回的内容"; break;
    case CURLE_OUT_OF_MEMORY: return "内存不足";
    default: reason = "网络请求失败"; break;
  }
  return std::string(reason) + "（" + (detail[0] != '\0' ? detail : curl_easy_strerror(result)) + "）";
}

}  // namespace platform::transport
