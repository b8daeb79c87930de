// Masking of secrets (cookie values, tokens, key, pass_ticket) in printed lines.
#pragma once

#include <string>
#include <string_view>

namespace work {

// A recognisable but incomplete form of `value`: its first and last few
// characters around "***"; short values are masked whole, and an
// empty value stays empty.
std::string Mask(std::string_view value);

// `url` with the values of its secret query parameters (key, pass_ticket,
// appmsg_token) masked; everything else unchanged.
std::string MaskUrl(std::string_view url);

// A Set-Cookie value with the cookie's own value masked, attributes kept.
std::string MaskSetCookie(std::string_view set_cookie);

}  // namespace work
