/*
 * Parses answer text and reads members with their type checked, reporting malformed input by an
 * empty result instead of an exception. The nesting is measured on the raw text first, because the
 * parser would already have built the containers.
 */
#include "search/JsonAnswer.h"

namespace sleevit {

namespace {

// Counts brackets outside strings; enough to bound the nesting, since the parser rejects
// whatever is no JSON anyway.
bool NestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        // Brackets inside a string are plain text. In "a\"[" the backslash keeps the inner quote
        // from ending the string, so the bracket after it is not counted.
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::optional<nlohmann::json> ParseJsonAnswer(std::string_view text) {
    if (NestsDeeperThan(text, kMaxAnswerNesting)) return std::nullopt;
    nlohmann::json parsed =
        nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

const nlohmann::json* MemberOf(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    // Points into `object`, so it is valid no longer than that value. A member holding JSON null
    // still gives a pointer, hence the type checks in the callers.
    return found == object.end() ? nullptr : &*found;
}

std::string TextOf(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* member = MemberOf(object, key);
    // The type is tested first because get would throw on a member that is no string.
    return member != nullptr && member->is_string() ? member->get<std::string>() : std::string();
}

}  // namespace sleevit
