// Reading the platform's JSON: the first value of a text, with integers too
// large for 64 bits kept apart from numbers with a fraction or exponent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

namespace work {

// The first JSON value in `text`; anything after it is ignored. A text that
// does not begin with a valid value gives a discarded value.
nlohmann::json ReadFirstJsonValue(std::string_view text);

// Whether a reader keeps an object's member: `depth` counts the objects and
// arrays open around the member, the outermost value's included (1 for the
// members of a document that is one object).
using KeepMember = bool (*)(std::size_t depth, std::string_view key);

// The same, with the members that `keep` turns down left out of the tree,
// with all they hold. The whole text is still read and checked, so the
// result is the full tree with those members taken out.
nlohmann::json ReadFirstJsonValue(std::string_view text, KeepMember keep);

// A number node read as a signed 64-bit integer: a plain integer as it is
// (out of range: the nearest 64-bit limit), a fraction or exponent form 0.
// False when the node is no JSON number at all.
bool ReadInteger(const nlohmann::json& node, std::int64_t* value);

}  // namespace work
