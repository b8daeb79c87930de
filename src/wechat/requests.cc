#include "wechat/requests.h"

#include <algorithm>

#include "settings.h"
#include "base/address.h"
#include "base/mask.h"
#include "wechat/page_forms.h"

namespace work {

platform::HeaderList PlatformHeaders() {
  return {
      {"Authority", settings::kPlatformHost},
      {"Scheme", "https"},
      {"Accept",
       "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,*/*;q=0.8,"
       "application/signed-exchange;v=b3;q=0.9"},
      {"User-Agent",
       "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/38.0.2171.95 "
       "Safari/537.36 MicroMessenger/6.5.2.501 NetType/WIFI WindowsWechat QBCore/3.43.884.400 "
       "QQBrowser/9.0.2524.400"},
  };
}

void CaptureCookie(std::string_view set_cookie, Cookies* cookies) {
  const std::size_t eq = set_cookie.find('=');
  if (eq == std::string_view::npos) return;
  const std::size_t end = set_cookie.find("; ", eq);
  const std::string_view value =
      set_cookie.substr(eq + 1, end == std::string_view::npos ? std::string_view::npos : end - eq - 1);
  (*cookies)[std::string(set_cookie.substr(0, eq))] = std::string(value);
}

std::string CookieHeader(const Cookies& cookies) {
  std::string header;
  for (const auto& [name, value] : cookies) {
    // Even an empty name and value leave "=" in the header, so this test holds back the separator
    // for the first pair alone: a=1 and b=2 give "a=1; b=2".
    if (!header.empty()) header += "; ";
    header += name + "=" + value;
  }
  return header;
}

platform::HeaderList PlatformHeadersWithCookies(const Cookies& cookies) {
  platform::HeaderList headers = PlatformHeaders();
  if (!cookies.empty()) headers.emplace_back("Cookie", CookieHeader(cookies));
  return headers;
}

std::string AddressForFetch(std::string_view url) {
  return IsPlatformAddress(url) ? std::string(url) : AddressWithoutSecrets(url);
}

platform::HeaderList PlatformHeadersFor(std::string_view url, const Cookies& cookies) {
  return IsPlatformAddress(url) ? PlatformHeadersWithCookies(cookies) : PlatformHeaders();
}

std::vector<std::string> SessionValues(std::string_view article_url, std::string_view given_link,
                                       const Cookies& cookies, std::string_view token, std::string_view page) {
  std::vector<std::string> values = SecretValues(article_url);
  const auto add = [&values](std::string_view value) {
    // The loop copies each form, which is what lets it be moved into the list below. Empty forms
    // and ones already listed are passed over, so a value that decoding leaves unchanged goes in
    // once.
    for (std::string form : {std::string(value), PercentDecoded(value)}) {
      if (!form.empty() && std::find(values.begin(), values.end(), form) == values.end()) {
        values.push_back(std::move(form));
      }
    }
  };
  for (const std::string& value : SecretValues(given_link)) add(value);
  for (const auto& [name, value] : cookies) add(value);
  add(token);
  for (const std::string& value : ReadTokenValues(page)) add(value);
  return values;
}

Status DescribeFailure(const Status& result, std::string_view url) {
  // The kind is passed on unchanged, so a caller can still branch on it.
  return {result.kind, result.reason + "（" + MaskUrl(url) + "）"};
}

}  // namespace work
