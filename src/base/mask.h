// Masking of secrets (cookie values, tokens, key, pass_ticket, …) in printed
// lines and saved pages.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace work {

// A recognisable but incomplete form of `value`: its first and last few
// characters around "***"; short values are masked whole, and an
// empty value stays empty.
std::string Mask(std::string_view value);

// `url` with the values of its secret query parameters (IsSecretParameter:
// key, pass_ticket, uin, exportkey, appmsg_token, …) masked; everything else
// unchanged.
std::string MaskUrl(std::string_view url);

// Every occurrence in `text` of each value overwritten with as many '*', so
// that nothing found at a place in the text moves; the longest values first,
// so that a value holding another is overwritten whole. Values shorter than
// Mask shows anything of are no session value and stay.
void ConcealValues(std::span<char> text, const std::vector<std::string>& values);

// A Set-Cookie value with the cookie's own value masked, attributes kept.
std::string MaskSetCookie(std::string_view set_cookie);

}  // namespace work
