#pragma once
// One row of the table of cover sources (Sources.h), and what a source is made with.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "search/HttpClient.h"
#include "search/RequestPacing.h"

namespace sleevit {

class CoverSource;
struct CoverSearchConfig;
struct SourceEntry;

// A base address of a source: the key that replaces it in the settings ([Online]) and in the
// search's AddressMap, and the built-in address (no path, no trailing slash).
struct SourceAddress {
    std::string_view Key;
    std::string_view BuiltIn;
};

// What a source is made with: its row, the search's HTTP client and configuration, its pacing.
struct SourceContext {
    const SourceEntry& Entry;
    HttpClient& Inet;
    const CoverSearchConfig& Config;
    // The configuration's pacing for the source's name, else the process-wide one; nullptr for a
    // source without pacing.
    RequestPacing* Pacing = nullptr;

    // The entry's address `index` (in the row's order): the one the configuration sets, else the
    // built-in one.
    std::string Address(std::size_t index) const;
    // Where the source's covers may come from: https to the row's cover hosts, or exactly the
    // host and port of an address the configuration sets; without cover hosts, any web address.
    RedirectPolicy CoverPolicy() const;
    // How the source's covers are fetched: within the size limit of a cover and the
    // configuration's cover deadline, by CoverPolicy, naming `userAgent` (empty: the client's own).
    RequestOptions CoverRequest(std::string userAgent = {}) const;
};

struct SourceEntry {
    // What `sleevit-cli search --source` takes; the catalogue stores share "store".
    std::string_view Name;
    // The text of the store list; no language file changes it.
    std::string_view ListText;
    // The first address is the source's own service.
    std::span<const SourceAddress> Addresses;
    // Requests to a service that limits its rate keep to it across the whole process.
    std::optional<PacingRule> Pacing;
    // Hosts its covers come from over https ("*.example.org" admits every host below it); none:
    // wherever the answer names them, over http or https.
    std::span<const std::string_view> CoverHosts;
    std::unique_ptr<CoverSource> (*Make)(const SourceContext& context);
};

// Makes a source of class `Source`, which is built from a SourceContext.
template <typename Source>
std::unique_ptr<CoverSource> MakeSource(const SourceContext& context) {
    return std::make_unique<Source>(context);
}

// The pacing of the entry's requests that the whole process shares; the entry has a pacing rule.
RequestPacing& ProcessPacing(const SourceEntry& entry);

}  // namespace sleevit
