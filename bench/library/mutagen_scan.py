"""The scan the library benchmark measures ours against: every MP3 file's tag read with mutagen
(pictures included), the files grouped by folder and album, each album's front covers compared by
their bytes. Prints the number of albums and files."""
import hashlib
import os
import sys
from collections import defaultdict

from mutagen.id3 import ID3, ID3NoHeaderError


def text(tag, frame_id):
    frame = tag.get(frame_id)
    return str(frame.text[0]) if frame is not None and frame.text else ""


def main(folders):
    albums = defaultdict(list)
    files = 0
    for root in folders:
        for folder, _, names in os.walk(root):
            for name in sorted(names):
                if not name.lower().endswith(".mp3"):
                    continue
                path = os.path.join(folder, name)
                try:
                    tag = ID3(path)
                except ID3NoHeaderError:
                    tag = {}
                cover = None
                for picture in tag.getall("APIC") if tag else []:
                    if picture.type == 3:
                        cover = hashlib.blake2b(picture.data, digest_size=16).digest()
                        break
                album = text(tag, "TALB") if tag else ""
                albums[(folder, album.lower())].append((text(tag, "TPE1") if tag else "", cover))
                files += 1
    print(len(albums), files)


if __name__ == "__main__":
    main(sys.argv[1:])
