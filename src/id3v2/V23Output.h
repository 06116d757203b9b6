#pragma once
// What a tag needs so that readers knowing only ID3v2.3 understand it, losing nothing. The
// tag is written as v2.3 whatever version it was read as, so this runs on every tag read,
// after the frames have taken their v2.3 layout:
// - Text in UTF-8 or UTF-16BE without byte-order mark (encodings 3 and 2) becomes UTF-16
//   with a byte-order mark (encoding 1) in every frame whose layout is known, chapter
//   frames' embedded frames included; Latin-1 and UTF-16 with mark stay as they are. A
//   frame whose text is not valid in its encoding, or whose body does not parse, is carried
//   raw, byte for byte. Multiple values keep their separators.
// - TDRC becomes TYER, TDAT (day and month) and TIME (hour and minute), as much of them as
//   the timestamp holds; TDOR becomes TORY. When the timestamp holds more than those can
//   (seconds, a month without its day, several values, other text), the v2.4 frame stays
//   beside them; when the tag already has one of them, it stays alone.
// - TIPL and TMCL merge into IPLS, when the tag has no IPLS and each holds name pairs.
// - Every other frame, v2.4-only ones (TSST, TMOO, TPRO, TDRL, TDTG, TDEN, RVA2, EQU2, SEEK,
//   ASPI, TSOA, TSOP, TSOT, ...) among them, is kept as it is: players skip frames they do
//   not know, and dropping them would lose data. Opaque frames are never touched.
#include <vector>

#include "id3v2/ConvertedFrame.h"

namespace sleevit {

std::vector<ConvertedFrame> ForV23Readers(std::vector<ConvertedFrame> frames);

}  // namespace sleevit
