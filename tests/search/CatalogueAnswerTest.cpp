/*
 * Checks the two text scanners on plain strings, with no server involved: TextBetween cuts the
 * content out of one pair of tags, and ScanItems turns an answer into entries of title, EAN and
 * cover URL. Both hand text on with its XML entities still encoded, and both treat cut-off input
 * as nothing found, not as an error.
 */
#include <gtest/gtest.h>

#include "search/CatalogueAnswer.h"
#include "search/CatalogueText.h"

namespace sleevit {
namespace {

TEST(TextBetween, TakesTheTextBetweenTheFirstTagsVerbatim) {
    const struct {
        const char* text;
        const char* between;
    } cases[] = {
        {"<T>Abbey Road</T>", "Abbey Road"},
        {"x<T> Tom &amp; Jerry &#233; </T>y", " Tom &amp; Jerry &#233; "},
        {"<T>first</T><T>second</T>", "first"},
        {"<T></T>", ""},
        {"<T>no end", ""},
        {"no start</T>", ""},
        // The first closing tag comes before the first opening tag.
        {"</T>x<T>y</T>", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TextBetween(c.text, "<T>", "</T>"), c.between) << c.text;
}

using test::Answer;
using test::Item;
using test::LargeImage;

TEST(ScanItems, ListsTheItemsThatNameALargeImage) {
    // Four items go in and two come out: the second has no LargeImage element and the last has one
    // with an empty URL. The SmallImage URL that Item() writes must not stand in for either.
    const std::string answer =
        Answer(Item("Blue &amp; Green", "0724384260927", LargeImage("http://img/1.jpg")) +
               Item("No Cover", "0000000000002", "") +
               Item("Third", "0000000000003", LargeImage("http://img/3.jpg")) +
               Item("Empty URL", "0000000000004", LargeImage("")));
    const auto items = ScanItems(answer);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Title, "Blue &amp; Green");
    EXPECT_EQ(items[0].EAN, "0724384260927");
    EXPECT_EQ(items[0].URL, "http://img/1.jpg");
    EXPECT_EQ(items[1].Title, "Third");
    EXPECT_EQ(items[1].URL, "http://img/3.jpg");
}

TEST(ScanItems, AnItemWithoutTitleOrEanIsStillListed) {
    // Written by hand because Item() puts in Title and EAN elements even when their text is empty.
    const auto items = ScanItems("<Item>" + LargeImage("http://img/x.jpg") + "</Item>");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Title, "");
    EXPECT_EQ(items[0].EAN, "");
}

TEST(ScanItems, IgnoresAnItemCutOffAtTheEnd) {
    const std::string complete = Item("Complete", "1", LargeImage("http://img/1.jpg"));
    const std::string nextItem = Item("Cut", "2", LargeImage("http://img/2.jpg"));
    // Cut off right after its opening tag, and one character before its end.
    for (const std::string& cut :
         {std::string("<Item><Title>Cut"), nextItem.substr(0, nextItem.size() - 1)}) {
        // The longer cut lacks only the final ">" of "</Item>", so an item counts once its whole
        // closing tag has arrived, however complete its fields are.
        const auto items = ScanItems("<Items>" + complete + cut);
        ASSERT_EQ(items.size(), 1u) << cut;
        EXPECT_EQ(items[0].Title, "Complete");
    }
    EXPECT_TRUE(ScanItems("").empty());
    EXPECT_TRUE(ScanItems("<Items></Items>").empty());
}

}  // namespace
}  // namespace sleevit
