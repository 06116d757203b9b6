/*
 * Looks up a message by its number, in the replaced table or the built-in one, and fills in its
 * placeholders, with one mutex guarding the table pointer for readers and the writer.
 */
#include "platform/Messages.h"

#include <memory>
#include <mutex>

namespace sleevit {

namespace {

// Threads that report errors read the texts while the window may load another language.
std::mutex textsMutex;
std::shared_ptr<const std::vector<std::string>> textsInUse;

}  // namespace

std::string MessageText(Msg id) {
    const auto index = static_cast<size_t>(id);
    const std::lock_guard lock(textsMutex);
    return textsInUse ? (*textsInUse)[index] : std::string(kMessageDefaults[index].Default);
}

void UseMessageTexts(std::vector<std::string> texts) {
    // MessageText indexes without a bounds check, so a list of another length must not get in.
    if (texts.size() != kMessageDefaults.size()) return;
    auto table = std::make_shared<const std::vector<std::string>>(std::move(texts));
    const std::lock_guard lock(textsMutex);
    textsInUse = std::move(table);
}

std::string Format(Msg id, std::initializer_list<std::string_view> arguments) {
    const std::string text = MessageText(id);
    const std::string_view pattern = text;
    std::string result;
    size_t from = 0;
    for (const std::string_view argument : arguments) {
        // The search goes on behind the last placeholder of the pattern, so a "%s" inside an
        // argument stays as it is.
        const size_t at = pattern.find("%s", from);
        if (at == std::string_view::npos) break;
        result.append(pattern.substr(from, at - from)).append(argument);
        from = at + 2;
    }
    // With too few arguments the remaining "%s" stay in the text; surplus arguments are dropped.
    return result.append(pattern.substr(from));
}

}  // namespace sleevit
