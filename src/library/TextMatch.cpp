/*
 * Brings names into a form in which spelling details no longer count, and measures how far two
 * such forms are apart. MatchPoints is the core: it decodes to code points, folds them, cuts
 * edition brackets and release suffixes, and joins the remaining words with single blanks.
 * NameSimilarity compares two of these forms by edit distance. FoldCase is a separate, milder path
 * that keeps accents, punctuation and edition texts.
 */
#include "library/TextMatch.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/Text.h"

namespace sleevit {
namespace {

// The lower-case base letter of each character from U+00C0 to U+017F (Latin-1 Supplement and
// Latin Extended-A; ligatures by their first letter); 0 for the multiplication and division signs.
constexpr char kLatinBase[] =
    "aaaaaaaceeeeiiii"   // C0..CF
    "dnooooo\0ouuuuyts"  // D0..DF
    "aaaaaaaceeeeiiii"   // E0..EF
    "dnooooo\0ouuuuyty"  // F0..FF
    "aaaaaaccccccccdd"   // 100..10F
    "ddeeeeeeeeeegggg"   // 110..11F
    "gggghhhhiiiiiiii"   // 120..12F
    "iiiijjkkklllllll"   // 130..13F
    "lllnnnnnnnnnoooo"   // 140..14F
    "oooorrrrrrssssss"   // 150..15F
    "ssttttttuuuuuuuu"   // 160..16F
    "uuuuwwyyyzzzzzzs";  // 170..17F
// 192 characters and the closing zero make 193. A letter too many or too few in a row would shift
// all later ones, and this catches it unless two such slips cancel out.
static_assert(sizeof kLatinBase == 0x180 - 0xC0 + 1);

// One character gives exactly one, so the length stays. Outside the Latin table only case is
// folded; accents on Greek or Cyrillic letters remain.
char32_t FoldCharacter(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0x17F) {
        // For U+00C9 the index is 9, which holds 'e'.
        const char base = kLatinBase[c - 0xC0];
        return base ? static_cast<char32_t>(base) : c;
    }
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;  // Cyrillic capitals
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c >= 0x391 && c <= 0x3A9) return c + 0x20;  // Greek capitals
    return c;
}

// Meant for folded text: the capitals A to Z count as separators here. So do the characters from
// U+2000 to U+303F, among them curly quotes, dashes and the ideographic space.
bool IsWordCharacter(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 0xDF && c != 0xF7 && c < 0x2000) ||
           (c >= 0x3040);  // the scripts of East Asia and beyond
}

std::u32string CodePoints(std::string_view utf8) {
    const std::u16string units = Utf8ToUtf16(utf8);
    std::u32string points;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // A high and a low surrogate make one character: D83C DFB5 gives 0x10000 + 0xF000 + 0x3B5
        // = 0x1F3B5. The edit distance thus counts it once. An unpaired surrogate is passed on as
        // it is.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            points.push_back(0x10000 + ((char32_t{unit} - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            points.push_back(unit);
        }
    }
    return points;
}

std::vector<std::u32string> Words(const std::u32string& text) {
    // The last word is the one being built. A separator opens a new one only if it is not empty,
    // so runs of separators add nothing, and "ac/dc" gives two words.
    std::vector<std::u32string> words(1);
    for (const char32_t c : text) {
        if (IsWordCharacter(c))
            words.back().push_back(c);
        else if (!words.back().empty())
            words.emplace_back();
    }
    // Removes the word left open by a trailing separator; a text without word characters gives an
    // empty list.
    if (words.back().empty()) words.pop_back();
    return words;
}

// Compares whole lower-case words, which is why "remaster" and "remastered" are both listed.
bool IsEditionWord(const std::u32string& word) {
    static const std::array<std::u32string_view, 26> kEditionWords{
        U"deluxe",  U"edition", U"remaster", U"remastered", U"expanded",   U"anniversary", U"bonus",
        U"version", U"special", U"limited",  U"collector",  U"collectors", U"legacy",      U"explicit",
        U"clean",   U"mono",    U"stereo",   U"reissue",    U"disc",       U"cd",          U"disk",
        U"edited",  U"digital", U"remix",    U"remixed",    U"edit"};
    return std::find(kEditionWords.begin(), kEditionWords.end(), word) != kEditionWords.end();
}

// The text without its bracketed parts that name an edition.
std::u32string WithoutEditions(const std::u32string& text) {
    std::u32string kept;
    for (size_t at = 0; at < text.size();) {
        const char32_t open = text[at];
        const char32_t close = open == '(' ? ')' : open == '[' ? ']' : 0;
        // Takes the nearest closing bracket of the same kind; nesting is not followed.
        const size_t end = close ? text.find(close, at + 1) : std::u32string::npos;
        if (end != std::u32string::npos) {
            const auto words = Words(text.substr(at + 1, end - at - 1));
            // One edition word drops the whole bracket: "(super deluxe)" goes, "(live)" stays.
            if (std::any_of(words.begin(), words.end(), IsEditionWord)) {
                at = end + 1;
                continue;
            }
        }
        // Only the bracket itself is copied, so one further inside still gets its own look.
        // Brackets kept here become separators in Words.
        kept.push_back(text[at++]);
    }
    return kept;
}

std::u32string WithoutReleaseKind(std::u32string text) {
    // Tried in this order, so "x - ep - single" loses both endings. A text that is nothing but the
    // ending is kept, so that some name remains.
    for (const std::u32string_view kind : {U" - single", U" - ep"})
        if (text.size() > kind.size() && text.ends_with(kind)) text.resize(text.size() - kind.size());
    return text;
}

std::u32string Folded(std::string_view text) {
    std::u32string points = CodePoints(text);
    for (char32_t& c : points) c = FoldCharacter(c);
    return points;
}

std::string Utf8Of(const std::u32string& points) {
    std::u16string units;
    for (const char32_t c : points) {
        if (c >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return Utf16ToUtf8(units);
}

std::u32string MatchPoints(std::string_view text) {
    // Folding comes first because the edition words and endings are lower case. Splitting comes
    // last because it discards the brackets and dashes the other steps look for.
    auto words = Words(WithoutReleaseKind(WithoutEditions(Folded(text))));
    // Kept when it is the only word, so the name does not become empty; "the the" becomes "the".
    if (words.size() > 1 && words.front() == U"the") words.erase(words.begin());
    std::u32string joined;
    for (const auto& word : words) {
        if (!joined.empty()) joined.push_back(' ');
        joined += word;
    }
    return joined;
}

// The fewest insertions, deletions and replacements that turn one text into the other, with a
// single row of the table in memory. After round i, row[j] is the distance between the first i
// characters of `a` and the first j of `b`.
size_t EditDistance(const std::u32string& a, const std::u32string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, as it is the diagonal neighbour of the next column.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string FoldCase(std::string_view text) {
    std::u32string folded;
    for (const char32_t c : CodePoints(text)) {
        const bool blank = c == ' ' || c == '\t';
        // Drops leading blanks and all but the first of a run, so at most one blank can be left at
        // the end.
        if (blank && (folded.empty() || folded.back() == ' ')) continue;
        folded.push_back(blank                                                             ? U' '
                         : (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? c + 32
                                                                                           : c);
    }
    if (!folded.empty() && folded.back() == ' ') folded.pop_back();
    return Utf8Of(folded);
}

std::string MatchForm(std::string_view text) { return Utf8Of(MatchPoints(text)); }

double NameSimilarity(std::string_view a, std::string_view b) {
    const std::u32string left = MatchPoints(a), right = MatchPoints(b);
    const size_t longer = std::max(left.size(), right.size());
    // Names without any word character have an empty form. Two of these count as the same, which
    // also avoids dividing by zero.
    if (longer == 0) return 1.0;
    // "beatles" and "beetles" differ in 1 of 7 characters, which gives about 0.86. The distance
    // cannot exceed the longer length, so the result stays within 0 and 1.
    return 1.0 - static_cast<double>(EditDistance(left, right)) / static_cast<double>(longer);
}

}  // namespace sleevit
