#pragma once
// The JSON answers of the online services, parsed with nlohmann-json behind a nesting bound, and
// read field by field without trusting any field to be there or to have the expected type.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace sleevit {

// Real answers nest about ten levels deep. Deeper input is no answer of theirs and would only cost
// memory: every level is a container of its own, many times the size of its one byte.
constexpr int kMaxAnswerNesting = 64;

// The answer as JSON; nothing when it is no JSON or nests deeper than kMaxAnswerNesting.
std::optional<nlohmann::json> ParseJsonAnswer(std::string_view text);

// The member `key` of an object; nullptr when the value is no object or has no such member.
const nlohmann::json* MemberOf(const nlohmann::json& object, std::string_view key);
// The text of member `key`; empty when there is none or it is no string.
std::string TextOf(const nlohmann::json& object, std::string_view key);

}  // namespace sleevit
