#pragma once
// Catalogue answers for the search tests, in the element structure the service answers with.
#include <string>

namespace sleevit::test {

inline std::string LargeImage(const std::string& url) {
    return "<LargeImage><URL>" + url + "</URL><Height Units=\"pixels\">500</Height></LargeImage>";
}

// An item; `largeImage` is a LargeImage element or nothing.
inline std::string Item(const std::string& title, const std::string& ean, const std::string& largeImage) {
    return "<Item><ASIN>B000000001</ASIN><SmallImage><URL>http://img/small.jpg</URL></SmallImage>" +
           largeImage + "<ItemAttributes><EAN>" + ean + "</EAN><Title>" + title +
           "</Title></ItemAttributes></Item>";
}

inline std::string Answer(const std::string& items) {
    return "<?xml version=\"1.0\"?><ItemSearchResponse><Items><TotalResults>30</TotalResults>" + items +
           "</Items></ItemSearchResponse>";
}

}  // namespace sleevit::test
