// Plain-text replacement and UTF-8 helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace work {

// Replaces every occurrence of `find` in `text`, left to right, without
// rescanning inserted text.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replace_by);

// Replaces the first occurrence of `find` in `text`, in place.
void ReplaceFirst(std::string* text, std::string_view find, std::string_view replace_by);

// The longest prefix of `text` of at most `max_bytes` bytes that does not end
// inside a UTF-8 character.
std::string_view Utf8Prefix(std::string_view text, std::size_t max_bytes);

// The number of code points in UTF-8 `text`.
std::size_t Utf8Length(std::string_view text);

// Decimal text with an optional "+" or "-" read as an integer of `bits` bits
// (32 or 64): anything else is 0, a value out of range the nearest end.
std::int64_t ReadSignedDecimal(std::string_view text, int bits = 64);

}  // namespace work
