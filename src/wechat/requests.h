// How requests to the platform are made: the header set it expects, the
// session cookies as one Cookie header, and failures told in Chinese.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/address.h"
#include "base/status.h"
#include "net/http_client.h"
#include "model/records.h"

namespace work {

// Authority, Scheme, Accept, User-Agent, in that order.
platform::HeaderList PlatformHeaders();

// The header set followed by the cookies as one Cookie header (none when the
// map is empty).
platform::HeaderList PlatformHeadersWithCookies(const Cookies& cookies);

// Stores the cookie of one Set-Cookie value: the name before the first "=",
// the value after it up to the first "; " behind it (or the end). A value
// without "=" names no cookie and is skipped.
void CaptureCookie(std::string_view set_cookie, Cookies* cookies);

// "name=value" pairs joined by "; ".
std::string CookieHeader(const Cookies& cookies);

// The address to fetch for `url`: whole on the platform's own host
// (IsPlatformAddress), the only one that may see the session; elsewhere as
// AddressWithoutSecrets keeps it.
std::string AddressForFetch(std::string_view url);

// The header set, with the cookies only when `url` is on the platform's host.
platform::HeaderList PlatformHeadersFor(std::string_view url, const Cookies& cookies);

// Every session value that must not stand in a saved page: the secret
// parameters' values of the article's address and of the link the run was
// given (SecretValues), the cookies' values, the comment token in use and
// each appmsg_token value the page itself holds (ReadTokenValues), each also
// percent-decoded. For ConcealValues.
std::vector<std::string> SessionValues(std::string_view article_url, std::string_view given_link,
                                       const Cookies& cookies, std::string_view token, std::string_view page);

// A failed request's result, its reason followed by the address it asked,
// with its secrets masked: for a message.
Status DescribeFailure(const Status& result, std::string_view url);

}  // namespace work
