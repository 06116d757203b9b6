"""Making the test files: the audio and the cover, the pristine file of each case, the tag the
lower bound writes, the fresh copies before each tool and the big file of the memory run."""
import os
import shutil
import subprocess
import sys

from checks import check_output
from common import log, output_of
from id3v23 import v23_tag
from workload import (AUDIO_BITRATE, AUDIO_SECONDS, CASES, COVER_QUALITY, COVER_SEED, COVER_SIDE, FILE_MODE,
                      MEMORY_FILE_SIZE, NOISE_SEED, REWRITE_PADDING, Workload, sleevit_picture_frame, text_frames)

PACKAGES = ("ffmpeg", "imagemagick")  # the Debian packages that make the audio and the cover


def make_audio(path):
    noise = f"anoisesrc=color=pink:seed={NOISE_SEED}:amplitude=0.05:sample_rate=44100:duration={AUDIO_SECONDS}"
    sine = f"sine=frequency=440:sample_rate=44100:duration={AUDIO_SECONDS}"
    argv = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", sine, "-f", "lavfi", "-i", noise,
            "-filter_complex", "[0][1]amix=inputs=2,aformat=channel_layouts=stereo", "-c:a", "libmp3lame",
            "-b:a", AUDIO_BITRATE, "-fflags", "+bitexact", "-flags:a", "+bitexact", "-id3v2_version", "0",
            str(path)]
    subprocess.run(argv, check=True)


def imagemagick():
    # ImageMagick's own binary: a `convert` earlier on the PATH may be something else.
    return shutil.which("convert-im6.q16") or "/usr/bin/convert"


def make_cover(path):
    argv = [imagemagick(), "-seed", str(COVER_SEED), "-size", f"{COVER_SIDE}x{COVER_SIDE}", "plasma:fractal",
            "-quality", str(COVER_QUALITY), str(path)]
    subprocess.run(argv, check=True)
    data = path.read_bytes()
    if not (data[:4] == b"\xff\xd8\xff\xe0" and data[6:11] == b"JFIF\0"):
        sys.exit(f"{path} does not begin with a JFIF APP0 segment")
    size = output_of(["identify", "-format", "%wx%h", str(path)])
    if size != f"{COVER_SIDE}x{COVER_SIDE}":
        sys.exit(f"{path} is {size}, not {COVER_SIDE}x{COVER_SIDE}")


def prepare_workload(root, files, cases):
    workload = Workload(root=root, files=files)
    source = root / "source"
    source.mkdir(parents=True, exist_ok=True)
    audio_path, workload.cover_path = source / "audio.mp3", source / "cover.jpg"
    log("making the workload: audio and cover")
    make_audio(audio_path)
    make_cover(workload.cover_path)
    workload.audio = audio_path.read_bytes()
    workload.cover = workload.cover_path.read_bytes()
    frames = text_frames()
    picture = sleevit_picture_frame(workload.cover)
    new_frames = frames + picture
    workload.padding = {key: case.padding(len(picture)) for key, case in CASES.items()}
    for key in cases:
        old_tag_size = len(frames) + workload.padding[key]
        pristine = source / f"pristine_{key}.mp3"
        pristine.write_bytes(v23_tag(frames, old_tag_size) + workload.audio)
        problem = check_output(pristine, workload, expect_cover=False)
        if problem:
            sys.exit(f"generated {pristine} is wrong: {problem}")
        workload.pristine[key] = pristine
        # What the tag should look like afterwards, byte for byte, for the lower bound.
        workload.new_tag[key] = source / f"new_tag_{key}.bin"
        workload.new_tag[key].write_bytes(v23_tag(new_frames, CASES[key].tag_after(len(new_frames), old_tag_size)))
        workload.dirs[key] = root / f"files_{key}"
    return workload


def reset_files(workload, case, files):
    """Fresh copies of the pristine file, flushed to disk so that no tool pays for the copy's writeback."""
    directory = workload.dirs[case]
    if directory.exists():
        shutil.rmtree(directory)
    directory.mkdir(parents=True)
    for path in files:
        shutil.copyfile(workload.pristine[case], path)
        path.chmod(FILE_MODE)
    os.sync()


def write_big_file(path, workload):
    """The memory run's file: a tag that cannot take the cover, then the audio repeated up to
    MEMORY_FILE_SIZE. Returns how many copies of the audio it holds."""
    frames = text_frames()
    with open(path, "wb") as out:
        out.write(v23_tag(frames, len(frames) + REWRITE_PADDING))
        written = 0
        while written < MEMORY_FILE_SIZE:
            out.write(workload.audio)
            written += len(workload.audio)
    return written // len(workload.audio)
