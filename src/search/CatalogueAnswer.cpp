/*
 * Cuts the answer into item blocks and searches each for its texts through views into the caller's
 * buffer, copying into strings only for the items kept.
 */
#include "search/CatalogueAnswer.h"

namespace sleevit {

namespace {

constexpr std::string_view kItemOpen = "<Item>";
constexpr std::string_view kItemClose = "</Item>";

// Walks forward through the answer instead of deleting each block from it, so that an answer of
// many tiny items costs linear time.
std::vector<std::string_view> CutItems(std::string_view answer) {
    std::vector<std::string_view> blocks;
    size_t from = 0;
    while (true) {
        const size_t start = answer.find(kItemOpen, from);
        if (start == std::string_view::npos) break;
        const size_t close = answer.find(kItemClose, start + kItemOpen.size());
        if (close == std::string_view::npos) break;
        // For an item holding one character at the start of the answer, start is 0, close 7 and
        // end 14: the block keeps both tags and the next search begins behind it.
        const size_t end = close + kItemClose.size();
        blocks.push_back(answer.substr(start, end - start));
        from = end;
    }
    return blocks;
}

}  // namespace

std::string_view TextBetween(std::string_view text, std::string_view open, std::string_view close) {
    const size_t openAt = text.find(open);
    const size_t closeAt = text.find(close);
    if (openAt == std::string_view::npos || closeAt == std::string_view::npos) return {};
    const size_t contentAt = openAt + open.size();
    // Also keeps the subtraction below from wrapping around.
    if (closeAt < contentAt) return {};
    return text.substr(contentAt, closeAt - contentAt);
}

std::vector<CatalogueItem> ScanItems(std::string_view answer) {
    std::vector<CatalogueItem> items;
    for (const std::string_view block : CutItems(answer)) {
        // The inner search narrows the block to its large image, so the address of another image
        // is not taken; without a large image both searches come back empty.
        const std::string_view url =
            TextBetween(TextBetween(block, "<LargeImage>", "</LargeImage>"), "<URL>", "</URL>");
        if (url.empty()) continue;
        items.push_back({std::string(TextBetween(block, "<Title>", "</Title>")),
                         std::string(TextBetween(block, "<EAN>", "</EAN>")), std::string(url)});
    }
    return items;
}

}  // namespace sleevit
