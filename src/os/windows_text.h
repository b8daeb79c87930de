// UTF-8 and UTF-16 conversions for the Windows implementations.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace platform {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace platform

#endif
