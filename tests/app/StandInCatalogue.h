#pragma once
// A stand-in catalogue on 127.0.0.1 for the window tests: ten items on every page asked for,
// each with a real 500 x 500 cover picture.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "search/StandIn.h"
#include "support/TestFiles.h"

namespace sleevit::test {

class StandInCatalogue {
public:
    // The title of item `number` (1 to 10) of `page`; by default "Title <page>.<number>".
    using TitleOf = std::function<std::string(const std::string& page, int number)>;
    explicit StandInCatalogue(TitleOf titleOf = {});

    ~StandInCatalogue();
    std::string BaseUrl() const { return server_.BaseUrl(); }
    std::vector<SeenRequest> Queries() const { return log_.All(); }

    // While set, every answer to a search waits until `answers` is opened.
    std::atomic<bool> holdAnswers = false;
    Gate answers;

private:
    TitleOf titleOf_;
    Bytes cover_;
    RequestLog log_;
    StandInServer server_;
};

// Settings whose every catalogue store points at `baseUrl`, but store `otherStore` at `otherUrl`;
// the first store is the chosen one.
std::string StoresAt(const std::string& baseUrl, int otherStore = -1, const std::string& otherUrl = "");

}  // namespace sleevit::test
