// The proxy the system's own settings name for an address, for libcurl to
// use where no proxy variable is set. Any thread; a lookup may take a few
// seconds (automatic detection), so callers keep what it gave.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Windows: what WinHTTP makes of the user's settings (设置 → 网络和
// Internet → 代理) for `url`: the PAC script given, else the one automatic
// detection finds, run for the address; where neither gives an answer, the
// fixed proxy unless its bypass list names the host. "host:port" (or
// "scheme://host:port"); "" for a direct connection. Other systems: always ""
// (their proxy settings are the environment variables libcurl reads itself).
std::string SystemProxyFor(const std::string& url);

// The proxy a Windows proxy list names for `scheme` ("http" or "https"): the
// list is "host:port", "a:1;b:2" or "http=a:1;https=b:2" (";" or white space
// between entries, as both the settings and PAC answers give them). The
// first entry for that scheme or for every scheme; "" when none is.
std::string ProxyFromList(std::string_view list, std::string_view scheme);

// Whether a Windows bypass list ("*.local;10.*;<local>", ";" or white space
// between entries, "*" a wildcard, letters without case) names `host`;
// "<local>" names every host without a dot.
bool BypassListNames(std::string_view bypass, std::string_view host);

}  // namespace platform
