#pragma once
// The catalogue query: the six regional stores, the keyword encoding and the request address;
// the encoding of query values and the size of a result page the other cover sources share.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sleevit {

// The rows a result page asks every source for, and the most it takes from any answer.
constexpr int32_t kRowsPerPage = 10;

// Stores in the order of the store list: United States, Germany, France, United Kingdom, Japan, Canada.
constexpr int kStoreCount = 6;
using StoreAddresses = std::array<std::string, kStoreCount>;

// The built-in plain-HTTP host of each store's catalogue service, without path or trailing slash.
const StoreAddresses& DefaultStoreBaseAddresses();

// The base address of a store: its override when one is given (non-empty), else the built-in
// one; nothing for an index outside the store list.
std::optional<std::string> StoreBaseAddress(const StoreAddresses& overrides, int storeIndex);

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
