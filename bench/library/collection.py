"""The collections of the library benchmark: 1,000 albums of 10 MP3 files each (100 artists), made
from fixed seeds. The scan collection has albums of every state; the fill collection has every
album missing its cover."""
import hashlib
import os
import random
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "batch"))
from id3v23 import v23_frame, v23_tag  # noqa: E402

ARTISTS = 100
ALBUMS_PER_ARTIST = 10
TRACKS = 10
AUDIO_BYTES = 24 * 1024

# The scan collection's albums by the rest of their number divided by 20: 8 missing, 3 ok,
# 2 partial, 1 differs, 1 small, 2 folder-only, 1 progressive cover, 1 compilation (missing),
# 1 album on two discs (missing).
KINDS = ["missing"] * 8 + ["ok"] * 3 + ["partial"] * 2 + ["differs", "small"] + ["folder-only"] * 2 + [
    "progressive", "compilation", "discs"]


def text_frame(frame_id, text):
    return v23_frame(frame_id, b"\0" + text.encode("latin-1"))


def picture_frame(picture):
    return v23_frame("APIC", b"\0image/jpeg\0\x03\0" + picture)


def audio(seed):
    rng = random.Random(seed)
    return b"\xff\xfb\x90\x00" + rng.randbytes(AUDIO_BYTES - 4)


def make_pictures(folder):
    """The covers: a few 1000-pixel JPEG pictures, one small and one progressive (ImageMagick)."""
    folder.mkdir(parents=True, exist_ok=True)
    pictures = {}
    for name, size, extra in [("a", 1000, []), ("b", 1000, []), ("small", 300, []),
                              ("progressive", 1000, ["-interlace", "JPEG"])]:
        path = folder / f"{name}.jpg"
        if not path.exists():
            seed = str(sum(map(ord, name)))
            subprocess.run(["convert", "-seed", seed, "-size", f"{size}x{size}", "plasma:fractal", "-blur", "0x2",
                            *extra, "-quality", "85", str(path)], check=True)
        pictures[name] = path.read_bytes()
    return pictures


def album_name(artist, album):
    return f"Album {artist:03d}-{album:02d}"


def artist_name(artist):
    return f"Artist {artist:03d}"


def write_file(path, frames, seed):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(v23_tag(frames, len(frames) + 256) + audio(seed))


def make_collection(root, pictures, all_missing):
    """Writes the collection under root; returns the number of files."""
    files = 0
    for artist in range(ARTISTS):
        for album in range(ALBUMS_PER_ARTIST):
            number = artist * ALBUMS_PER_ARTIST + album
            kind = "missing" if all_missing else KINDS[number % len(KINDS)]
            title = album_name(artist, album)
            folder = root / artist_name(artist) / title
            for track in range(TRACKS):
                performer = f"Singer {track}" if kind == "compilation" else artist_name(artist)
                frames = text_frame("TIT2", f"Track {track + 1}") + text_frame("TPE1", performer) + text_frame(
                    "TALB", title) + text_frame("TRCK", str(track + 1))
                cover = {"ok": pictures["a"], "small": pictures["small"], "progressive": pictures["progressive"],
                         "partial": pictures["a"] if track < TRACKS // 2 else None,
                         "differs": pictures["a"] if track % 2 else pictures["b"]}.get(kind)
                if cover:
                    frames += picture_frame(cover)
                place = folder / (f"CD{1 + track // 5}" if kind == "discs" else "") / f"{track + 1:02d}.mp3"
                write_file(place, frames, number * TRACKS + track)
                files += 1
            if kind == "folder-only":
                (folder / "cover.jpg").write_bytes(pictures["b"])
    return files


def release_id(artist, album):
    """The MusicBrainz id the stand-in gives an album: 8-4-4-4-12 lower-case hex digits."""
    digest = hashlib.md5(f"{artist}|{album}".encode()).hexdigest()
    return f"{digest[:8]}-{digest[8:12]}-{digest[12:16]}-{digest[16:20]}-{digest[20:32]}"


def ensure(root, pictures, all_missing):
    marker = root / ".complete"
    if marker.exists():
        return int(marker.read_text())
    if root.exists():
        subprocess.run(["rm", "-rf", str(root)], check=True)
    files = make_collection(root, pictures, all_missing)
    marker.write_text(str(files))
    os.sync()
    return files
