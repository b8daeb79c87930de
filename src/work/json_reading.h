// Reading the platform's JSON: the first value of a text, with integers too
// large for 64 bits kept apart from numbers with a fraction or exponent.
#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

namespace work {

// The first JSON value in `text`; anything after it is ignored. A text that
// does not begin with a valid value gives a discarded value.
nlohmann::json ReadFirstJsonValue(std::string_view text);

// A number node read as a signed 64-bit integer: a plain integer as it is
// (out of range: the nearest 64-bit limit), a fraction or exponent form 0.
// False when the node is no JSON number at all.
bool ReadInteger(const nlohmann::json& node, std::int64_t* value);

}  // namespace work
