#!/usr/bin/python3
"""Crafts one file per kind of check finding from the shared corpus's tagged files, with mutagen
as the tagger: each case copies a corpus file, gives it the pictures of the case and saves it
as ID3v2.3 (ID3v2.4 for that case).

Usage: craft_findings.py CORPUS PICTURES OUT
PICTURES holds good.jpg (a 500 x 500 baseline JPEG), front.jpg (the same at 800 x 800),
progressive.jpg, cmyk.jpg, large.jpg (1500 x 1500), small.jpg (120 x 120), cover.png, huge.jpg
(3.2 MB) and gif.gif. Writes
OUT/<case>.mp3 and prints one line per case: the case name and the file written, tab-separated.
"""
import os
import shutil
import sys

from mutagen.id3 import APIC, ID3

# case: (corpus file, [(picture, type, encoding, description)], ID3v2 version)
CASES = {
    # mutagen writes the smaller of two pictures first.
    "front-not-first": ("mutagen/silence-44-s.mp3", [("good.jpg", 4, 0, "back"), ("front.jpg", 3, 0, "")], 3),
    "several-front-covers": ("mutagen/vbri.mp3", [("good.jpg", 3, 0, ""), ("good.jpg", 3, 0, "second")], 3),
    "only-type-0": ("beets/emptylist.mp3", [("good.jpg", 0, 0, "")], 3),
    "no-front-cover": ("mutagen/bad-xing.mp3", [("good.jpg", 4, 0, "")], 3),
    "progressive-jpeg": ("beets/full.mp3", [("progressive.jpg", 3, 0, "")], 3),
    "png-picture": ("taglib/rare_frames.mp3", [("cover.png", 3, 0, "")], 3),
    "cmyk-jpeg": ("taglib/lame_cbr.mp3", [("cmyk.jpg", 3, 0, "")], 3),
    "picture-too-large": ("mutagen/id3v1v2-combined.mp3", [("large.jpg", 3, 0, "")], 3),
    "picture-too-small": ("mutagen/97-unknown-23-update.mp3", [("small.jpg", 3, 0, "")], 3),
    "unreadable-picture": ("beets/bpm.mp3", [("gif.gif", 3, 0, "")], 3),
    "utf16-description": ("mutagen/apev2-lyricsv2.mp3", [("good.jpg", 3, 1, "Front")], 3),
    "tag-over-3mib": ("beets/date.mp3", [("good.jpg", 3, 0, ""), ("huge.jpg", 4, 0, "back")], 3),
    "id3v2.4": ("beets/unicode\u2019d.mp3", [("good.jpg", 3, 3, "")], 4),
    "no-id3v2": ("mutagen/no-tags.mp3", None, None),
}

MIME = {".jpg": "image/jpeg", ".png": "image/png", ".gif": "image/gif"}


def craft(corpus, pictures, out, name):
    base, frames, version = CASES[name]
    target = os.path.join(out, name + ".mp3")
    shutil.copyfile(os.path.join(corpus, base), target)
    if frames is None:
        return target
    tags = ID3(target)
    tags.delall("APIC")
    for picture, kind, encoding, description in frames:
        with open(os.path.join(pictures, picture), "rb") as f:
            data = f.read()
        mime = MIME[os.path.splitext(picture)[1]]
        tags.add(APIC(encoding=encoding, mime=mime, type=kind, desc=description, data=data))
    if version == 3:
        tags.update_to_v23()
    tags.save(target, v2_version=version)
    return target


def main():
    corpus, pictures, out = sys.argv[1:4]
    for name in CASES:
        print("%s\t%s" % (name, craft(corpus, pictures, out, name)))


if __name__ == "__main__":
    main()
