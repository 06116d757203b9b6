/*
 * Picks the class for a frame by running its id down a table of predicate and maker pairs. The
 * first row that matches creates the frame, and CreateFrame then stamps the id on it. A new class
 * needs its row in front of the last one, which matches every id and would hide it.
 */
#include "id3v2/FrameFactory.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "id3v2/frames/APICTag.h"
#include "id3v2/frames/COMMTag.h"
#include "id3v2/frames/PRIVTag.h"
#include "id3v2/frames/TxxxTag.h"
#include "id3v2/frames/UnknownTag.h"
#include "id3v2/frames/WURLTag.h"
#include "id3v2/frames/WXXXTag.h"

namespace sleevit {
namespace {

// The length is given because the four characters have no closing zero.
bool Is(const FrameIdChars& id, std::string_view expected) {
    return std::string_view(id.data(), id.size()) == expected;
}

template <class FrameClass>
std::unique_ptr<TTag> Make() {
    return std::make_unique<FrameClass>();
}

// First match wins; the raw class takes everything else, so nothing unknown is dropped.
constexpr std::array<FrameFactoryRow, 7> kFactoryTable = {{
    {[](const FrameIdChars& id) { return id[0] == 'T'; }, Make<TTxxxTag>},
    {[](const FrameIdChars& id) { return id[0] == 'W' && !Is(id, "WXXX"); }, Make<TWURLTag>},
    {[](const FrameIdChars& id) { return Is(id, "WXXX"); }, Make<TWXXXTag>},
    {[](const FrameIdChars& id) { return Is(id, "COMM"); }, Make<TCOMMTag>},
    {[](const FrameIdChars& id) { return Is(id, "APIC"); }, Make<TAPICTag>},
    {[](const FrameIdChars& id) { return Is(id, "PRIV"); }, Make<TPRIVTag>},
    {[](const FrameIdChars&) { return true; }, Make<TUnknownTag>},
}};

}  // namespace

std::span<const FrameFactoryRow> FrameFactoryRows() { return kFactoryTable; }

std::unique_ptr<TTag> CreateFrame(const FrameIdChars& id) {
    const auto row = std::find_if(kFactoryTable.begin(), kFactoryTable.end(),
                                  [&](const FrameFactoryRow& r) { return r.Matches(id); });
    // No test for the end is needed, since the last row always matches.
    auto frame = row->Create();
    // One class serves many ids, TIT2 and TALB among them, so the id is set from outside after
    // construction.
    frame->FrameID = id;
    return frame;
}

}  // namespace sleevit
