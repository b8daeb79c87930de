#include "net/curl_transport.h"

#include <cstdlib>
#include <map>
#include <span>

#include "base/address.h"
#include "base/mutex.h"
#include "os/proxy.h"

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

// The proxy chosen for each scheme, host and port: the system's lookup may
// run a PAC script or detect one on the network, so it is made once.
work::Mutex proxy_lock;
std::map<std::string, ProxyChoice> proxy_choices GUARDED_BY(proxy_lock);

std::string ProxyKey(const std::string& url, std::string* scheme) {
  work::Address address;
  if (!work::ReadAddress(url, &address)) return "";
  *scheme = address.scheme;
  return address.scheme + "://" + address.host + ":" + std::to_string(address.port);
}

ProxyChoice ProxyFor(const std::string& url) {
  std::string scheme;
  const std::string key = ProxyKey(url, &scheme);
  if (key.empty()) return {};
  {
    const work::MutexLock hold(&proxy_lock);
    const auto known = proxy_choices.find(key);
    if (known != proxy_choices.end()) return known->second;
  }
  // Looked up outside the lock: another address need not wait for it.
  ProxyChoice choice = ChooseProxy(scheme, EnvironmentValue, [&url] { return platform::SystemProxyFor(url); });
  const work::MutexLock hold(&proxy_lock);
  return proxy_choices.emplace(key, std::move(choice)).first->second;
}

// "scheme://user:password@host:port" shown without the user and password.
std::string WithoutUser(const std::string& proxy) {
  const std::size_t start = proxy.find("://");
  const std::size_t from = start == std::string::npos ? 0 : start + 3;
  const std::size_t at = proxy.find('@', from);
  if (at == std::string::npos || proxy.find('/', from) < at) return proxy;
  return proxy.substr(0, from) + proxy.substr(at + 1);
}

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
#else
  // Schannel asks the certificate authority whether the certificate was
  // revoked, and fails when it cannot reach it (firewalls that block the
  // authorities' hosts, HTTPS-scanning antivirus): a revocation check that
  // cannot be made is passed over. The chain and the name are still verified,
  // and a certificate known to be revoked is still refused.
  curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
#endif
  // Trust what SSL_CERT_FILE / SSL_CERT_DIR name, as OpenSSL-based clients do.
  // libcurl copies the strings.
  const std::string cert_file = EnvironmentValue("SSL_CERT_FILE");
  const std::string cert_dir = EnvironmentValue("SSL_CERT_DIR");
  if (!cert_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, cert_file.c_str());
  if (!cert_dir.empty()) curl_easy_setopt(curl, CURLOPT_CAPATH, cert_dir.c_str());
}

ProxyChoice ChooseProxy(std::string_view scheme, const std::function<std::string(const char*)>& variable,
                        const std::function<std::string()>& system) {
  static constexpr const char* kHttps[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
  // libcurl reads no HTTP_PROXY: a CGI program's request may set it.
  static constexpr const char* kHttp[] = {"http_proxy", "all_proxy", "ALL_PROXY"};
  const std::span<const char* const> names = scheme == "https" ? std::span<const char* const>(kHttps)
                                                                : std::span<const char* const>(kHttp);
  for (const char* name : names) {
    std::string value = variable(name);
    if (!value.empty()) return {ProxyChoice::From::kVariable, name, std::move(value)};
  }
  std::string proxy = system();
  if (!proxy.empty()) return {ProxyChoice::From::kSystem, "", std::move(proxy)};
  return {};
}

void UseProxyFor(CURL* curl, const std::string& url) {
  const ProxyChoice choice = ProxyFor(url);
  // A variable's proxy libcurl finds itself (a reused handle is put back to
  // that); libcurl copies the string.
  curl_easy_setopt(curl, CURLOPT_PROXY,
                   choice.from == ProxyChoice::From::kSystem ? choice.proxy.c_str() : static_cast<const char*>(nullptr));
}

std::string ProxyNote(const std::string& url) {
  const ProxyChoice choice = ProxyFor(url);
  switch (choice.from) {
    case ProxyChoice::From::kVariable:
      return "（经由代理 " + WithoutUser(choice.proxy) + "，来自环境变量 " + choice.variable + "）";
    case ProxyChoice::From::kSystem: return "（经由 Windows 代理设置中的代理 " + WithoutUser(choice.proxy) + "）";
    case ProxyChoice::From::kNone: break;
  }
#ifdef _WIN32
  return "（未使用代理；如果需要代理才能上网，请在 Windows 设置 → 网络和 Internet → 代理 中设置，或设置 https_proxy "
         "环境变量）";
#else
  return "（未使用代理；如果需要代理才能上网，请设置 https_proxy 环境变量）";
#endif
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
