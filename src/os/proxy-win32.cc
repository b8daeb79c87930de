#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winhttp.h>

#include "os/proxy.h"
#include "os/windows_text.h"

namespace platform {

namespace {

// WinHTTP hands out its strings to be freed with GlobalFree.
std::wstring Taken(LPWSTR text) {
  if (text == nullptr) return L"";
  std::wstring value = text;
  GlobalFree(text);
  return value;
}

// The scheme and host of `url` ("https", "mp.weixin.qq.com"), by WinHTTP.
bool SchemeAndHost(const std::wstring& url, std::string* scheme, std::string* host) {
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof(parts);
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return false;
  *scheme = Narrow(std::wstring_view(parts.lpszScheme, parts.dwSchemeLength));
  *host = Narrow(std::wstring_view(parts.lpszHostName, parts.dwHostNameLength));
  return true;
}

// What a PAC script (given by `pac`, else found by automatic detection) says
// for `url`: true with `proxy` ("" for DIRECT) when it gave an answer.
bool ProxyByScript(const std::wstring& url, const std::wstring& pac, const std::string& scheme, std::string* proxy) {
  const HINTERNET session =
      WinHttpOpen(L"Tolvane", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (session == nullptr) return false;
  WINHTTP_AUTOPROXY_OPTIONS options = {};
  if (!pac.empty()) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = pac.c_str();
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info = {};
  const bool answered = WinHttpGetProxyForUrl(session, url.c_str(), &options, &info) != FALSE;
  const std::wstring list = Taken(info.lpszProxy);
  Taken(info.lpszProxyBypass);
  WinHttpCloseHandle(session);
  if (!answered) return false;
  *proxy = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY ? ProxyFromList(Narrow(list), scheme) : "";
  return true;
}

}  // namespace

std::string SystemProxyFor(const std::string& url) {
  const std::wstring wide = Widen(url);
  std::string scheme, host;
  if (!SchemeAndHost(wide, &scheme, &host)) return "";
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings = {};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&settings)) return "";
  const std::wstring fixed = Taken(settings.lpszProxy);
  const std::wstring bypass = Taken(settings.lpszProxyBypass);
  const std::wstring pac = Taken(settings.lpszAutoConfigUrl);
  std::string proxy;
  // A script first, as the system's own clients do; the fixed proxy where
  // the script cannot be had or run.
  if ((!pac.empty() || settings.fAutoDetect) && ProxyByScript(wide, pac, scheme, &proxy)) return proxy;
  if (fixed.empty() || BypassListNames(Narrow(bypass), host)) return "";
  return ProxyFromList(Narrow(fixed), scheme);
}

}  // namespace platform
