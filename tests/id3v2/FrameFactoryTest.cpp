/*
 * Checks that CreateFrame, given a four-character id, returns an object of the expected dynamic
 * class that already carries that id; ids without a class of their own come out as TUnknownTag.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "id3v2/APICTag.h"
#include "id3v2/COMMTag.h"
#include "id3v2/FrameFactory.h"
#include "id3v2/PRIVTag.h"
#include "id3v2/TxxxTag.h"
#include "id3v2/UnknownTag.h"
#include "id3v2/WURLTag.h"
#include "id3v2/WXXXTag.h"

namespace sleevit {
namespace {

TEST(CreateFrame, ChoosesTheClassByFrameID) {
    struct Case {
        const char* id;
        const std::type_info& type;
    };
    const Case cases[] = {
        {"TIT2", typeid(TTxxxTag)},    {"TXXX", typeid(TTxxxTag)},    {"TDRC", typeid(TTxxxTag)},
        {"WOAR", typeid(TWURLTag)},    {"WCOM", typeid(TWURLTag)},    {"WXXX", typeid(TWXXXTag)},
        {"COMM", typeid(TCOMMTag)},    {"APIC", typeid(TAPICTag)},    {"PRIV", typeid(TPRIVTag)},
        {"GEOB", typeid(TUnknownTag)}, {"USLT", typeid(TUnknownTag)}, {"COMR", typeid(TUnknownTag)},
    };
    for (const auto& c : cases) {
        FrameIdChars id;
        // The literal's terminating zero is left out; an id is its four characters alone.
        std::copy_n(c.id, 4, id.begin());
        const auto frame = CreateFrame(id);
        // typeid reports the object's real class only through a polymorphic expression, here the
        // base reference.
        const TTag& tag = *frame;
        EXPECT_EQ(typeid(tag), c.type) << c.id;
        EXPECT_EQ(frame->FrameIDString(), c.id);
    }
}

}  // namespace
}  // namespace sleevit
