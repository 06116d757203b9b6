/*
 * Answers questions about frame ids from two fixed tables: which names a v2.3 id has, and which
 * v2.3 id replaces a v2.2 one. Both lookups scan from the front and compare the whole id, case
 * included. The tables are independent of each other, so an id that V23IdOf returns need not have
 * a row in FrameCatalogue. IsValidFrameID uses neither table and judges an id by its characters
 * alone.
 */
#include "id3v2/FrameCatalogue.h"

#include <algorithm>

namespace sleevit {
namespace {

// Takes a literal of exactly four characters, since its closing zero makes the fifth. A shorter or
// longer id does not compile. The zero is not stored, so a FrameIdChars must not be read as a C
// string.
constexpr FrameIdChars Id(const char (&s)[5]) { return {s[0], s[1], s[2], s[3]}; }

// Both views point at string literals, so they stay valid for the whole run and can be handed out
// without a copy.
struct IdConversion {
    std::string_view V22;
    std::string_view V23;
};
// The new id can't be worked out from the old one by a rule: COM becomes COMM, but TP1 becomes
// TPE1 and TCR becomes TCOP, so each pair is spelled out. The ids in the last two rows, TCMP to
// MVIN, are not in FrameCatalogue, and FindCatalogueRow returns nullptr for them.
constexpr auto kV22ToV23Ids = std::to_array<IdConversion>({
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
    {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"POP", "POPM"}, {"REV", "RVRB"},
    {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"},
    {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"},
    {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"},
    {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"},
    {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"},
    {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"},
    {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"},
    {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"},
    {"TCP", "TCMP"}, {"TS2", "TSO2"}, {"TSA", "TSOA"}, {"TSC", "TSOC"}, {"TSP", "TSOP"}, {"TST", "TSOT"},
    {"GP1", "GRP1"}, {"MVN", "MVNM"}, {"MVI", "MVIN"},
});

}  // namespace

// The size in the type has to match both the header's declaration and the number of rows. A
// surplus row does not compile, but a missing one does: it leaves a last row with a zero id and
// null names. The rows are not sorted by id, PRIV stands before PCNT and TYER before TXXX, so a
// binary search would miss some of them.
const std::array<TagListRecord, 74> FrameCatalogue = {{
    {Id("AENC"), "Audio encryption", "Audio encryption"},
    {Id("APIC"), "Picture", "Attached picture"},
    {Id("COMM"), "Comment", "Comments"},
    {Id("COMR"), "Commercial", "Commercial frame"},
    {Id("ENCR"), "Encryption method", "Encryption method registration"},
    {Id("EQUA"), "Equalisation", "Equalization"},
    {Id("ETCO"), "Event timing", "Event timing codes"},
    {Id("GEOB"), "Object", "General encapsulated object"},
    {Id("GRID"), "Group id", "Group identification registration"},
    {Id("IPLS"), "People", "Involved people list"},
    {Id("LINK"), "Link", "Linked information"},
    {Id("MCDI"), "CD id", "Music CD identifier"},
    {Id("MLLT"), "Lookup table", "MPEG location lookup table"},
    {Id("OWNE"), "Owner", "Ownership frame"},
    {Id("PRIV"), "Private", "Private frame"},
    {Id("PCNT"), "Play count", "Play counter"},
    {Id("POPM"), "Popularimeter", "Popularimeter"},
    {Id("POSS"), "Position sync", "Position synchronisation frame"},
    {Id("RBUF"), "Buffer size", "Recommended buffer size"},
    {Id("RVAD"), "Volume adjust", "Relative volume adjustment"},
    {Id("RVRB"), "Reverb", "Reverb"},
    {Id("SYLT"), "Sync Lyrics", "Synchronized lyric/text"},
    {Id("SYTC"), "Tempo codes", "Synchronized tempo codes"},
    {Id("TALB"), "Album", "Album/Movie/Show title"},
    {Id("TBPM"), "BPM", "BPM (beats per minute)"},
    {Id("TCOM"), "Composer", "Composer"},
    {Id("TCON"), "Genre", "Content type"},
    {Id("TCOP"), "Copyright", "Copyright message"},
    {Id("TDAT"), "Date", "Date"},
    {Id("TDLY"), "Playlist delay", "Playlist delay"},
    {Id("TENC"), "Encoded by", "Encoded by"},
    {Id("TEXT"), "Lyricist", "Lyricist/Text writer"},
    {Id("TFLT"), "File type", "File type"},
    {Id("TIME"), "Time", "Time"},
    {Id("TIT1"), "Grouping", "Content group description"},
    {Id("TIT2"), "Title", "Title/songname/content description"},
    {Id("TIT3"), "Subtitle", "Subtitle/Description refinement"},
    {Id("TKEY"), "Initial key", "Initial key"},
    {Id("TLAN"), "Language", "Language(s)"},
    {Id("TLEN"), "Length", "Length"},
    {Id("TMED"), "Media type", "Media type"},
    {Id("TOAL"), "Original album", "Original album/movie/show title"},
    {Id("TOFN"), "Original filename", "Original filename"},
    {Id("TOLY"), "Original lyricist", "Original lyricist(s)/text writer(s)"},
    {Id("TOPE"), "Original artist", "Original artist(s)/performer(s)"},
    {Id("TORY"), "Original realease year", "Original release year"},
    {Id("TOWN"), "Owner", "File owner/licensee"},
    {Id("TPE1"), "Artist", "Lead performer(s)/Soloist(s)"},
    {Id("TPE2"), "Band", "Band/orchestra/accompaniment"},
    {Id("TPE3"), "Conductor", "Conductor/performer refinement"},
    {Id("TPE4"), "Remixed by", "Interpreted, remixed, or otherwise modified by"},
    {Id("TPOS"), "Part of set", "Part of a set"},
    {Id("TPUB"), "Publisher", "Publisher"},
    {Id("TRCK"), "Track No", "Track number/Position in set"},
    {Id("TRDA"), "Recorded in ", "Recording dates"},
    {Id("TRSN"), "Radio station", "Internet radio station name"},
    {Id("TRSO"), "Station owner", "Internet radio station owner"},
    {Id("TSIZ"), "Size", "Size"},
    {Id("TSRC"), "ISRC", "ISRC (international standard recording code)"},
    {Id("TSSE"), "Encoder settings", "Software/Hardware and settings used for encoding"},
    {Id("TYER"), "Year", "Year"},
    {Id("TXXX"), "Custom text", "User defined text information frame"},
    {Id("UFID"), "Unique file id", "Unique file identifier"},
    {Id("USER"), "Terms of use", "Terms of use"},
    {Id("USLT"), "Unsync Lyrics", "Unsychronized lyric/text transcription"},
    {Id("WCOM"), "Commercial URL", "Commercial information"},
    {Id("WCOP"), "Copyright URL", "Copyright/Legal information"},
    {Id("WOAF"), "Audio file URL", "Official audio file webpage"},
    {Id("WOAR"), "Artist URL", "Official artist/performer webpage"},
    {Id("WOAS"), "Source URL", "Official audio source webpage"},
    {Id("WORS"), "Radio URL", "Official internet radio station homepage"},
    {Id("WPAY"), "Payment URL", "Payment"},
    {Id("WPUB"), "Publisher URL", "Publishers official webpage"},
    {Id("WXXX"), "User URL", "User defined URL link frame"},
}};

// The pointer leads into the constant table, so the caller does not own it and it stays valid for
// the whole run.
const TagListRecord* FindCatalogueRow(const FrameIdChars& id) {
    const auto row = std::find_if(FrameCatalogue.begin(), FrameCatalogue.end(),
                                  [&](const TagListRecord& r) { return r.FrameID == id; });
    return row == FrameCatalogue.end() ? nullptr : &*row;
}

// Expects the bare three characters: "TP1" gives "TPE1", but a four-byte "TP1" padded with a zero
// matches no row. V22IdIn cuts such an id down to the three.
std::string_view V23IdOf(std::string_view v22Id) {
    const auto row = std::find_if(kV22ToV23Ids.begin(), kV22ToV23Ids.end(),
                                  [&](const IdConversion& c) { return c.V22 == v22Id; });
    return row == kV22ToV23Ids.end() ? std::string_view() : row->V23;
}

// The length is tested first, so a short span fails before its fourth byte is touched. Bytes past
// the fourth are ignored, which lets a caller pass a longer buffer. "TIT2" passes, and so does
// "1234"; "TT2" with a zero byte fails.
bool IsValidFrameID(std::span<const uint8_t> id) {
    return id.size() >= 4 && std::all_of(id.begin(), id.begin() + 4, [](uint8_t c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

}  // namespace sleevit
