#pragma once
// The catalogue query: the keyword encoding and the request address; the encoding of query
// values and the size of a result page the other cover sources share.
#include <cstdint>
#include <string>
#include <string_view>

namespace sleevit {

// The rows a result page asks every source for, and the most it takes from any answer.
constexpr int32_t kRowsPerPage = 10;

// Percent-encodes the bytes that would change the query's meaning (% & + = #), control
// characters and bytes above 0x7F; every blank becomes %20; all else is sent as it is.
std::string EncodeKeywords(std::string_view text);

// Percent-encodes every byte of a query value but the unreserved letters, digits and - _ . ~, so
// that no character of it can end the value or change the query.
std::string PercentEncode(std::string_view value);

// The ItemSearch request for one page of music items matching artist and album words.
std::string RequestUrl(std::string_view baseAddress, std::string_view accessKeyId, std::string_view artist,
                       std::string_view album, int32_t page);

}  // namespace sleevit
