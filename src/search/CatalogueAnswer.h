#pragma once
// The catalogue answer, read as plain text: the service's element structure is all we rely on,
// so tags are matched literally and texts are taken verbatim (entity references stay as written).
#include <string>
#include <string_view>
#include <vector>

namespace sleevit {

struct CatalogueItem {
    std::string Title;
    std::string EAN;
    std::string URL;  // address of the item's large cover image
};

// The text between the first `open` and the first `close` of `text`, verbatim; empty when either
// is missing or the first `close` does not come after the first `open`.
std::string_view TextBetween(std::string_view text, std::string_view open, std::string_view close);

// The complete <Item> blocks of an answer, in order, that name a large image. An item cut off at
// the end of the answer is ignored.
std::vector<CatalogueItem> ScanItems(std::string_view answer);

}  // namespace sleevit
