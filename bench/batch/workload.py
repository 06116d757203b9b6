"""What the benchmark's files hold and the cases they come in. Everything is generated from fixed
seeds, so two runs get the same bytes. A new case is one entry in CASES (with, when it needs one, a
lower-bound program beside this file); its targets go into targets.TARGETS."""
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

from id3v23 import FRONT_COVER, v23_frame

AUDIO_SECONDS = 250  # 128 kbit/s for 250 s is about 4 MB
AUDIO_BITRATE = "128k"
COVER_SIDE = 1000
COVER_QUALITY = 85  # puts the plasma picture near 150 KB
COVER_SEED = 7
NOISE_SEED = 42
TEXT_FRAMES = (("TIT2", "Sine and Pink Noise"), ("TPE1", "Bench Ensemble"), ("TALB", "Café Workload"))
# The cover cannot fit into this padding, so the file is rewritten.
REWRITE_PADDING = 4096
# A picture that leaves less than this much of the padding unused still counts as a fit.
FIT_SPARE_LIMIT = 4096
# The padding holds sleevit's picture frame with this much to spare, well inside the limit, and
# leaves room for the other tools' slightly larger frames.
IN_PLACE_SLACK = 2048
assert 0 <= IN_PLACE_SLACK < FIT_SPARE_LIMIT
# Not the default 644, so that a tool that replaces the file without carrying its mode over shows.
FILE_MODE = 0o640
MEMORY_FILE_SIZE = 1 << 30

# How a tool wrote a file, told apart by the file's inode and size.
IN_PLACE = "in place"
SAME_FILE_REWRITTEN = "same file rewritten"
NEW_FILE_RENAMED_OVER = "new file renamed over"


@dataclass(frozen=True)
class Case:
    key: str
    title: str
    padding: Callable[[int], int]  # the pristine tag's padding, from the size of sleevit's picture frame
    tag_after: Callable[[int, int], int]  # the saved tag's size, from the new frames' size and the old tag's
    sleevit_writes: str  # how sleevit-cli has to write the file
    lower_bound: str  # source of the program that does only the file work any tagger has to do here
    lower_bound_does: str  # what that program does, for the report


CASES = {
    case.key: case
    for case in (
        Case(
            "a",
            "(a) 4 KiB padding: the cover does not fit, the file is rewritten",
            padding=lambda picture: REWRITE_PADDING,
            # A rewrite pads the frames up to the next multiple of 256.
            tag_after=lambda frames, old_tag: (frames // 256 + 1) * 256,
            sleevit_writes=NEW_FILE_RENAMED_OVER,
            lower_bound="lb_rewrite.c",
            lower_bound_does="writes the tag and copies the audio (1 MiB blocks) into a temporary file, "
            "fsyncs it and renames it",
        ),
        Case(
            "c",
            "(c) padding fits the cover with under 4 KiB to spare: the tag is written in place",
            padding=lambda picture: picture + IN_PLACE_SLACK,
            tag_after=lambda frames, old_tag: old_tag,
            sleevit_writes=IN_PLACE,
            lower_bound="lb_inplace.c",
            lower_bound_does="writes the prepared tag at offset 0",
        ),
    )
}


def text_frames():
    return b"".join(v23_frame(fid, b"\0" + text.encode("latin-1")) for fid, text in TEXT_FRAMES)


def sleevit_picture_frame(cover):
    # The layout sleevit writes: UTF-16 encoding byte, MIME type, type, empty description (terminator only).
    return v23_frame("APIC", b"\x01image/jpeg\0" + bytes((FRONT_COVER,)) + b"\0\0" + cover)


@dataclass
class Workload:
    root: Path
    files: int
    audio: bytes = b""
    cover: bytes = b""
    cover_path: Path = Path()
    pristine: dict = field(default_factory=dict)  # case -> path of the untouched file
    new_tag: dict = field(default_factory=dict)  # case -> path of the tag the lower bound writes
    padding: dict = field(default_factory=dict)  # case -> padding of the pristine tag, for every case
    dirs: dict = field(default_factory=dict)

    def paths(self, case):
        return [self.dirs[case] / f"track{i:03d}.mp3" for i in range(1, self.files + 1)]
