#pragma once
// The bodies of the fuzz targets, one per parser of outside input. The libFuzzer programs and
// the replay test call the same functions, so a kept input is replayed exactly as it was found.
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sleevit::fuzz {

// An input that breaks a promise of the code under test (a round trip that differs, bytes that
// had to stay where they were). Errors the program reports to its user are no finding; crashes,
// sanitizer reports and every other exception are.
class FuzzFinding : public std::logic_error {
    using std::logic_error::logic_error;
};

using FuzzInput = std::span<const uint8_t>;

inline void Check(bool holds, const std::string& promise) {
    if (!holds) throw FuzzFinding(promise);
}

inline std::string_view AsText(FuzzInput input) {
    return {reinterpret_cast<const char*>(input.data()), input.size()};
}

// Reads a file made of the input, saves it unchanged and reads it again.
void TagContainer(FuzzInput input);
// Adds a picture to a file made of the input, then removes every picture.
void Embedder(FuzzInput input);
void ID3v2Reader(FuzzInput input);
// Walks the input's frames as the tag library does (bytes in memory) and as the quick reader
// does (peeking through a stream), then lets both read it as a tag.
void FrameWalker(FuzzInput input);
void ID3v1Reader(FuzzInput input);
void PictureFormatDetection(FuzzInput input);
// Decodes the input as a JPEG file and scales it down.
void JpegPicture(FuzzInput input);
void CatalogueAnswer(FuzzInput input);
// Reads the input as a MusicBrainz search answer and a Cover Art Archive listing, and encodes it as
// search words.
void MusicBrainzAnswerText(FuzzInput input);
// Reads the input as a Deezer album search and album lookup, and encodes it as search words.
void DeezerAnswerText(FuzzInput input);
// Reads the input as an iTunes album search, rewrites it as an artwork address and encodes it as
// search words.
void ITunesAnswerText(FuzzInput input);
// Loads the input as the settings file, saves the settings and loads them again.
void SettingsFileText(FuzzInput input);
void LanguageFile(FuzzInput input);

struct FuzzTarget {
    // The fuzz program is fuzz_<Name>; its kept inputs live in tests/fixtures/fuzz/<Name>.
    std::string_view Name;
    void (*Run)(FuzzInput input);
};

inline constexpr std::array<FuzzTarget, 13> kFuzzTargets{{
    {"tag_container", TagContainer},
    {"embedder", Embedder},
    {"id3v2_reader", ID3v2Reader},
    {"frame_walker", FrameWalker},
    {"id3v1_reader", ID3v1Reader},
    {"picture_format", PictureFormatDetection},
    {"jpeg", JpegPicture},
    {"catalogue", CatalogueAnswer},
    {"musicbrainz_answer", MusicBrainzAnswerText},
    {"deezer_answer", DeezerAnswerText},
    {"itunes_answer", ITunesAnswerText},
    {"settings", SettingsFileText},
    {"language", LanguageFile},
}};

}  // namespace sleevit::fuzz
