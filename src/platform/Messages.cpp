#include "platform/Messages.h"

namespace sleevit {

std::string_view MessageText(Msg id) { return kMessageDefaults[static_cast<size_t>(id)].Default; }

std::string Format(Msg id, std::initializer_list<std::string_view> arguments) {
    const std::string_view pattern = MessageText(id);
    std::string result;
    size_t from = 0;
    for (const std::string_view argument : arguments) {
        const size_t at = pattern.find("%s", from);
        if (at == std::string_view::npos) break;
        result.append(pattern.substr(from, at - from)).append(argument);
        from = at + 2;
    }
    return result.append(pattern.substr(from));
}

}  // namespace sleevit
