/*
 * Turns a source's table row and the search's configuration into the addresses, redirect limits
 * and request options the source works with, and keeps the pacings that the process shares.
 */
#include "search/SourceEntry.h"

#include <map>
#include <mutex>
#include <utility>

#include "search/CoverSearchConfig.h"

namespace sleevit {

std::string SourceContext::Address(std::size_t index) const {
    const SourceAddress& address = Entry.Addresses[index];
    const auto set = Config.Addresses.find(address.Key);
    // An address set to empty text counts as not set.
    return set != Config.Addresses.end() && !set->second.empty() ? set->second : std::string(address.BuiltIn);
}

RedirectPolicy SourceContext::CoverPolicy() const {
    RedirectPolicy policy;
    if (Entry.CoverHosts.empty()) return policy;
    policy.AllowedHosts.assign(Entry.CoverHosts.begin(), Entry.CoverHosts.end());
    for (std::size_t index = 0; index < Entry.Addresses.size(); ++index) {
        const std::string address = Address(index);
        // Only an address that differs from the built-in one opens its origin; setting the
        // built-in value again leaves just the row's cover hosts allowed.
        if (address != Entry.Addresses[index].BuiltIn) policy.OpenOrigins.push_back(OriginOf(address));
    }
    return policy;
}

RequestOptions SourceContext::CoverRequest(std::string userAgent) const {
    RequestOptions request{kMaxCoverBytes, Config.Deadlines.Cover, CoverPolicy()};
    request.UserAgent = std::move(userAgent);
    return request;
}

RequestPacing& ProcessPacing(const SourceEntry& entry) {
    static std::mutex mutex;
    // Keyed by name, so entries of one name share a pacing, made from the rule of whichever asks
    // first. The keys are views, so the names must outlive the map. Nothing is removed, so a
    // returned reference stays good after the lock is released.
    static std::map<std::string_view, std::unique_ptr<RequestPacing>> pacings;
    std::lock_guard lock(mutex);
    std::unique_ptr<RequestPacing>& pacing = pacings[entry.Name];
    if (!pacing) pacing = std::make_unique<RequestPacing>(*entry.Pacing, SteadyWaitClock());
    return *pacing;
}

}  // namespace sleevit
