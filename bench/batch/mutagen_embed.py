"""The mutagen peer: put PICTURE as the front cover into each FILE, save as ID3v2.3.
Usage: python3 mutagen_embed.py PICTURE FILE..."""
import sys

from mutagen.id3 import APIC, ID3, PictureType

picture_path, *files = sys.argv[1:]
with open(picture_path, "rb") as picture_file:
    picture = picture_file.read()
for path in files:
    tags = ID3(path)
    for key in [key for key, frame in tags.items() if key.startswith("APIC") and frame.type == PictureType.COVER_FRONT]:
        del tags[key]
    tags.add(APIC(encoding=0, mime="image/jpeg", type=PictureType.COVER_FRONT, desc="", data=picture))
    tags.save(path, v2_version=3)
