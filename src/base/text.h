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

// HTML character references decoded: the named ones the platform writes
// (&quot; &amp; &lt; &gt; &apos; &nbsp;) and every numeric one (&#39;,
// &#x27;). Anything else, a bare "&" included, stays as it is.
std::string DecodeEntities(std::string_view text);

// The escapes of a JavaScript string literal decoded (\xHH, \uHHHH, \n,
// \t, \r, and a backslash before any other character); a lone backslash at
// the end stays.
std::string DecodeJsEscapes(std::string_view text);

// Text for placing between elements: & < > escaped.
std::string EscapeHtmlText(std::string_view text);

// Text for a double-quoted attribute value: a '"' can no longer end it, and
// no '<' or '>' stands in it.
std::string EscapeAttribute(std::string_view text);

// Appends the UTF-8 form of `code_point` (invalid ones as U+FFFD).
void AppendUtf8(char32_t code_point, std::string& out);

// The length of the UTF-8 character at `text[at]` (at < text.size()) with
// its code point in `*code`, or 0 when the bytes there are not one (a stray
// byte, a character cut short, an overlong form, a surrogate, past U+10FFFF).
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t* code);

// Text from outside (a source's lines, titles, addresses, a server's words)
// made safe to print: nothing in it can move the cursor, set the console's
// title, change colours or reorder what follows. C0 controls (tab and line
// ends too), DEL and bytes that are no UTF-8 become `\x1b`; C1 controls
// (U+0080-009F), the bidirectional marks, embeddings, overrides and isolates
// (U+061C, U+200E/200F, U+202A-202E, U+2066-2069) and the line and paragraph
// separators (U+2028/2029) become `\u202e`. Everything else stays as it is.
std::string ConsoleText(std::string_view text);

}  // namespace work
