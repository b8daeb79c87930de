#include "platform/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#ifdef _WIN32
#include "platform/windows_text.h"
#endif

namespace platform {

namespace {

constexpr long kMostRedirects = 10;
// A transfer that brings no byte for this long is given up.
constexpr long kStallSeconds = 120;
// Connections the shared pool keeps open for reuse. libcurl's default (5)
// closes a connection whenever more than five exist, so with ten downloads
// at once nearly every request paid a new TLS handshake. The pool never
// holds more than the requests that ran at once, so a high bound costs
// nothing.
constexpr long kKeptConnections = 1000;

CURLSH* shared = nullptr;
std::mutex share_locks[CURL_LOCK_DATA_LAST];

void LockShared(CURL*, curl_lock_data data, curl_lock_access, void*) { share_locks[data].lock(); }
void UnlockShared(CURL*, curl_lock_data data, void*) { share_locks[data].unlock(); }

// Bodies are reserved at their announced length, up to this, so a page of
// megabytes is not copied over and over as it grows.
constexpr curl_off_t kMostReserved = 64 * 1024 * 1024;

struct BodyTarget {
  CURL* curl;
  std::string* body;
  const BodyWatcher* watcher;
  curl_off_t announced_length = -1;
};

size_t CollectBody(char* data, size_t size, size_t count, void* target) {
  auto* body_target = static_cast<BodyTarget*>(target);
  std::string& body = *body_target->body;
  if (body.empty()) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(body_target->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0) {
      body_target->announced_length = length;
      body.reserve(static_cast<std::size_t>(std::min(length, kMostReserved)));
    }
  }
  body.append(data, size * count);
  if (*body_target->watcher) (*body_target->watcher)(body, body_target->announced_length);
  return size * count;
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
size_t CollectHeader(char* data, size_t size, size_t count, void* target) {
  auto* cookies = static_cast<std::vector<std::string>*>(target);
  std::string_view line(data, size * count);
  if (line.substr(0, 5) == "HTTP/") {
    cookies->clear();
  } else if (StartsWithNoCase(line, "set-cookie:")) {
    line.remove_prefix(11);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    cookies->emplace_back(line);
  }
  return size * count;
}

// The reason a request failed, in the program's language, with libcurl's own
// detail behind it for whoever has to dig deeper.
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
    default: reason = "网络请求失败"; break;
  }
  return std::string(reason) + "（" + (detail[0] != '\0' ? detail : curl_easy_strerror(result)) + "）";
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

// Finished handles wait here for the next request: making one afresh costs
// its buffers, an internal multi handle and a socket pair, for every request.
// A handle waits with its options reset, pointing at nothing of a request.
constexpr std::size_t kMostIdleHandles = 32;
std::mutex idle_lock;
std::vector<CURL*> idle_handles;

CURL* TakeHandle() {
  {
    const std::lock_guard<std::mutex> hold(idle_lock);
    if (!idle_handles.empty()) {
      CURL* curl = idle_handles.back();
      idle_handles.pop_back();
      return curl;
    }
  }
  return curl_easy_init();
}

void GiveBackHandle(CURL* curl) {
  curl_easy_reset(curl);
  {
    const std::lock_guard<std::mutex> hold(idle_lock);
    if (idle_handles.size() < kMostIdleHandles) {
      idle_handles.push_back(curl);
      return;
    }
  }
  curl_easy_cleanup(curl);
}

}  // namespace

void HttpGlobalInit() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  shared = curl_share_init();
  curl_share_setopt(shared, CURLSHOPT_LOCKFUNC, LockShared);
  curl_share_setopt(shared, CURLSHOPT_UNLOCKFUNC, UnlockShared);
  curl_share_setopt(shared, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(shared, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(shared, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

void HttpGlobalCleanup() {
  for (CURL* curl : idle_handles) curl_easy_cleanup(curl);
  idle_handles.clear();
  curl_share_cleanup(shared);
  shared = nullptr;
  curl_global_cleanup();
}

HttpResponse HttpGet(const std::string& url, const HeaderList& headers, const BodyWatcher& watcher) {
  HttpResponse response;
  CURL* curl = TakeHandle();
  if (curl == nullptr) {
    response.error = "curl_easy_init failed";
    return response;
  }
  curl_slist* header_lines = nullptr;
  for (const auto& [name, value] : headers) {
    header_lines = curl_slist_append(header_lines, (name + ": " + value).c_str());
  }
  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_lines);
  curl_easy_setopt(curl, CURLOPT_SHARE, shared);
  curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, kKeptConnections);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMostRedirects);
  // A file:// or other address from a page or a redirect must never be read.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Trust what SSL_CERT_FILE / SSL_CERT_DIR name, as OpenSSL-based clients do.
  const std::string cert_file = EnvironmentValue("SSL_CERT_FILE");
  const std::string cert_dir = EnvironmentValue("SSL_CERT_DIR");
  if (!cert_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, cert_file.c_str());
  if (!cert_dir.empty()) curl_easy_setopt(curl, CURLOPT_CAPATH, cert_dir.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
  BodyTarget body_target{curl, &response.body, &watcher};
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body_target);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.set_cookies);

  const CURLcode result = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  response.ok = result == CURLE_OK;
  if (!response.ok) response.error = FailureReason(result, error_text);
  GiveBackHandle(curl);
  curl_slist_free_all(header_lines);
  return response;
}

}  // namespace platform
