"""Batch benchmark: embed one cover as front cover into many MP3 files with sleevit-cli and with
other taggers, against the lower bounds of the file work, and write the table to bench/results.md.

Run it through run.sh, which installs the packages and builds sleevit-cli first (run.sh --no-build
skips the build). Every tool's output is checked before its time counts; a tool with a wrong result
is reported, not timed.
"""
import argparse
import datetime
import json
import os
import platform
import shutil
import statistics
import struct
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent.parent
PYTHON = "/usr/bin/python3"  # Debian's python, the one python3-mutagen belongs to

# Workload. Everything is generated from fixed seeds, so two runs get the same bytes.
AUDIO_SECONDS = 250  # 128 kbit/s for 250 s is about 4 MB
AUDIO_BITRATE = "128k"
COVER_SIDE = 1000
COVER_QUALITY = 85  # puts the plasma picture near 150 KB
COVER_SEED = 7
NOISE_SEED = 42
TEXT_FRAMES = (("TIT2", "Sine and Pink Noise"), ("TPE1", "Bench Ensemble"), ("TALB", "Café Workload"))
FRONT_COVER = 3
ID3_HEADER_SIZE = 10
# Case (a): the cover cannot fit into this padding, so the file is rewritten.
REWRITE_PADDING = 4096
# Case (c): the padding holds sleevit's picture frame with this much to spare, well inside the
# 4,096 bytes that still count as a fit, and leaves room for the other tools' slightly larger frames.
IN_PLACE_SLACK = 2048
# Not the default 644, so that a tool that replaces the file without carrying its mode over shows.
FILE_MODE = 0o640
MEMORY_FILE_SIZE = 1 << 30
MEMORY_LIMIT_BYTES = 64_000_000

CASES = {
    "a": "(a) 4 KiB padding: the cover does not fit, the file is rewritten",
    "c": "(c) padding fits the cover with under 4 KiB to spare: the tag is written in place",
}


def log(message):
    print(message, file=sys.stderr, flush=True)


def run_quiet(argv, **kwargs):
    return subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kwargs)


def output_of(argv):
    try:
        return subprocess.run(argv, capture_output=True, text=True).stdout.strip()
    except OSError:
        return ""


# ---------------------------------------------------------------------------------------------
# ID3v2.3 bytes


def syncsafe(value):
    return bytes(((value >> 21) & 0x7F, (value >> 14) & 0x7F, (value >> 7) & 0x7F, value & 0x7F))


def unsyncsafe(data):
    return (data[0] << 21) | (data[1] << 14) | (data[2] << 7) | data[3]


def v23_frame(frame_id, body):
    return frame_id.encode("ascii") + struct.pack(">I", len(body)) + b"\0\0" + body


def text_frames():
    return b"".join(v23_frame(fid, b"\0" + text.encode("latin-1")) for fid, text in TEXT_FRAMES)


def sleevit_picture_frame(cover):
    # The layout sleevit writes: UTF-16 encoding byte, MIME type, type, empty description (terminator only).
    return v23_frame("APIC", b"\x01image/jpeg\0" + bytes((FRONT_COVER,)) + b"\0\0" + cover)


def v23_tag(frames, tag_size):
    assert tag_size >= len(frames)
    return b"ID3\x03\x00\x00" + syncsafe(tag_size) + frames + bytes(tag_size - len(frames))


def tag_end(data):
    """Offset behind the ID3v2 tag, or None when the data does not begin with one."""
    if len(data) < ID3_HEADER_SIZE or data[:3] != b"ID3":
        return None
    footer = ID3_HEADER_SIZE if data[5] & 0x10 else 0
    return ID3_HEADER_SIZE + unsyncsafe(data[6:10]) + footer


def decode_text(encoding, raw):
    if encoding == 0:
        return raw.decode("latin-1").rstrip("\0")
    if encoding == 1:
        return raw.decode("utf-16").rstrip("\0")
    if encoding == 2:
        return raw.decode("utf-16-be").rstrip("\0")
    return raw.decode("utf-8").rstrip("\0")


def split_terminated(encoding, raw):
    """Splits a terminated string off the front of raw: (string bytes, rest)."""
    if encoding in (1, 2):
        for i in range(0, len(raw) - 1, 2):
            if raw[i] == 0 and raw[i + 1] == 0:
                return raw[:i], raw[i + 2 :]
        raise ValueError("unterminated UTF-16 string")
    end = raw.index(b"\0")
    return raw[:end], raw[end + 1 :]


@dataclass
class Picture:
    mime: str
    type: int
    description: str
    data: bytes


def is_frame_id(raw):
    return all(ord("A") <= c <= ord("Z") or ord("0") <= c <= ord("9") for c in raw)


def parse_v23_frames(tag):
    """Frames of an ID3v2.3 tag as (id, decoded value) in file order; raises ValueError on what a
    correct v2.3 writer would not produce."""
    flags = tag[5]
    body = tag[ID3_HEADER_SIZE:]
    if flags & 0x80:  # v2.3 unsynchronises the whole tag
        body = body.replace(b"\xff\x00", b"\xff")
    if flags & 0x40:
        (extended_size,) = struct.unpack(">I", body[:4])
        body = body[4 + extended_size :]
    frames = []
    pos = 0
    while pos + 10 <= len(body) and is_frame_id(body[pos : pos + 4]):
        frame_id = body[pos : pos + 4].decode("ascii")
        (size,) = struct.unpack(">I", body[pos + 4 : pos + 8])
        frame_flags = body[pos + 9]
        payload = body[pos + 10 : pos + 10 + size]
        if len(payload) != size:
            raise ValueError(f"frame {frame_id} runs past the tag")
        if frame_flags & 0xC0:
            raise ValueError(f"frame {frame_id} is compressed or encrypted")
        if frame_id == "APIC":
            encoding = payload[0]
            mime, rest = split_terminated(0, payload[1:])
            picture_type = rest[0]
            description, data = split_terminated(encoding, rest[1:])
            frames.append(
                (frame_id, Picture(mime.decode("latin-1"), picture_type, decode_text(encoding, description), data))
            )
        elif frame_id.startswith("T") and frame_id != "TXXX":
            frames.append((frame_id, decode_text(payload[0], payload[1:])))
        else:
            frames.append((frame_id, payload))
        pos += 10 + size
    return frames


# ---------------------------------------------------------------------------------------------
# Workload


@dataclass
class Workload:
    root: Path
    files: int
    audio: bytes = b""
    cover: bytes = b""
    cover_path: Path = Path()
    pristine: dict = field(default_factory=dict)  # case -> path of the untouched file
    new_tag: dict = field(default_factory=dict)  # case -> path of the tag the lower bound writes
    padding: dict = field(default_factory=dict)
    dirs: dict = field(default_factory=dict)

    def paths(self, case):
        return [self.dirs[case] / f"track{i:03d}.mp3" for i in range(1, self.files + 1)]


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
    workload.padding = {"a": REWRITE_PADDING, "c": len(picture) + IN_PLACE_SLACK}
    # What the tag should look like afterwards, byte for byte, for the lower bounds: a rewrite pads
    # the frames up to the next multiple of 256, an in-place save keeps the old tag size.
    new_tag_size = {
        "a": (len(new_frames) // 256 + 1) * 256,
        "c": len(frames) + workload.padding["c"],
    }
    for case in cases:
        pristine = source / f"pristine_{case}.mp3"
        pristine.write_bytes(v23_tag(frames, len(frames) + workload.padding[case]) + workload.audio)
        problem = check_output(pristine, workload, expect_cover=False)
        if problem:
            sys.exit(f"generated {pristine} is wrong: {problem}")
        workload.pristine[case] = pristine
        workload.new_tag[case] = source / f"new_tag_{case}.bin"
        workload.new_tag[case].write_bytes(v23_tag(new_frames, new_tag_size[case]))
        workload.dirs[case] = root / f"files_{case}"
    fits = workload.padding["c"] - len(picture)
    assert 0 <= fits < 4096, fits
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
    frames = text_frames()
    with open(path, "wb") as out:
        out.write(v23_tag(frames, len(frames) + REWRITE_PADDING))
        written = 0
        while written < MEMORY_FILE_SIZE:
            out.write(workload.audio)
            written += len(workload.audio)
    return written // len(workload.audio)


# ---------------------------------------------------------------------------------------------
# Checking a tool's output


def check_output(path, workload, expect_cover=True):
    """None when the file is right, else what is wrong with it."""
    data = path.read_bytes()
    end = tag_end(data)
    if end is None:
        return "no ID3v2 tag at the start"
    if data[3] != 3:
        return f"ID3v2.{data[3]} instead of ID3v2.3"
    if end > len(data):
        return "tag size runs past the end of the file"
    if data[end:] != workload.audio:
        if data[end:-128] == workload.audio and data[-128:-125] == b"TAG":
            return "adds an ID3v1 tag"
        return "audio bytes changed"
    try:
        frames = parse_v23_frames(data[:end])
    except (ValueError, IndexError, UnicodeDecodeError) as error:
        return f"tag cannot be read: {error}"
    texts = [(fid, value) for fid, value in frames if fid != "APIC"]
    for frame_id, text in TEXT_FRAMES:
        found = [value for fid, value in texts if fid == frame_id]
        if found != [text]:
            return f"{frame_id} is {found!r}, expected [{text!r}]"
    pictures = [value for fid, value in frames if fid == "APIC"]
    if not expect_cover:
        return None if not pictures else "unexpected picture"
    fronts = [p for p in pictures if p.type == FRONT_COVER]
    if len(fronts) != 1:
        return f"{len(fronts)} front covers"
    if len(pictures) != 1:
        return f"{len(pictures) - 1} other pictures"
    if fronts[0].data != workload.cover:
        return "picture bytes differ from the cover"
    if fronts[0].mime != "image/jpeg":
        return f"MIME type {fronts[0].mime!r}"
    return None


def added_frames(path):
    data = path.read_bytes()
    frames = parse_v23_frames(data[: tag_end(data)])
    known = {fid for fid, _ in TEXT_FRAMES} | {"APIC"}
    return sorted({fid for fid, _ in frames if fid not in known})


def how_written(before, after):
    """In place, the original file rewritten with its audio moved, or a new file renamed over it."""
    if after.st_ino != before.st_ino:
        return "new file renamed over"
    return "in place" if after.st_size == before.st_size else "same file rewritten"


EXPECTED_SLEEVIT_MODE = {"a": "new file renamed over", "c": "in place"}


def side_effects(tool, case, before, after):
    """What a tool did beyond the checked result that a user would care about."""
    notes = []
    if after.st_mode & 0o7777 != before.st_mode & 0o7777:
        notes.append(f"file mode {before.st_mode & 0o7777:o} becomes {after.st_mode & 0o7777:o}")
    if tool.key == "sleevit" and how_written(before, after) != EXPECTED_SLEEVIT_MODE[case]:
        notes.append(f"expected: {EXPECTED_SLEEVIT_MODE[case]}")
    return notes


# ---------------------------------------------------------------------------------------------
# Tools


@dataclass
class Tool:
    key: str
    label: str
    run: object = None  # callable(case, files) -> CompletedProcess-like (returncode, stderr)
    missing: str = ""  # why the tool is not run
    file_limit: int = 0  # times only the first files of the batch when not 0


class Finished:
    def __init__(self, returncode, stderr):
        self.returncode, self.stderr = returncode, stderr


def command_tool(key, label, argv_for):
    return Tool(key, label, run=lambda case, files: run_quiet(argv_for(case) + [str(f) for f in files]))


def ffmpeg_embed(cover):
    # ffmpeg cannot write into its input: one process per file writes a new file that replaces the old.
    def run(case, files):
        for path in files:
            temp = path.with_suffix(".ffmpeg.mp3")
            done = run_quiet(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", str(path),
                              "-i", str(cover), "-map", "0:a", "-map", "1:v", "-c", "copy", "-id3v2_version", "3",
                              "-metadata:s:v", "comment=Cover (front)", str(temp)])
            if done.returncode != 0:
                return done
            shutil.copymode(path, temp)
            os.replace(temp, path)
        return Finished(0, b"")

    return run


def compile_helpers(bin_dir):
    bin_dir.mkdir(parents=True, exist_ok=True)
    built = {}
    jobs = {
        "lb_rewrite": ["cc", "-O2", "-Wall", "-Wextra", "-o", str(bin_dir / "lb_rewrite"), str(HERE / "lb_rewrite.c")],
        "lb_inplace": ["cc", "-O2", "-Wall", "-Wextra", "-o", str(bin_dir / "lb_inplace"), str(HERE / "lb_inplace.c")],
        "taglib_embed": ["g++", "-std=c++20", "-O2", "-Wall", "-Wextra", "-o", str(bin_dir / "taglib_embed"),
                         str(HERE / "taglib_embed.cpp")] + output_of(["pkg-config", "--libs", "taglib"]).split(),
    }
    for name, argv in jobs.items():
        done = subprocess.run(argv, capture_output=True, text=True)
        if done.returncode != 0:
            log(f"cannot build {name}:\n{done.stderr}")
        built[name] = bin_dir / name if done.returncode == 0 else None
    return built


def make_tools(workload, sleevit, helpers, ffmpeg_files):
    cover = str(workload.cover_path)
    tools = []

    def add(tool, missing=""):
        tool.missing = missing
        tools.append(tool)

    if sleevit and os.access(sleevit, os.X_OK):
        add(command_tool("sleevit", "sleevit-cli", lambda case: [str(sleevit), "embed", "--type", "3", cover]))
    else:
        add(Tool("sleevit", "sleevit-cli"), f"not built ({sleevit or 'no path'})")
    if helpers.get("taglib_embed"):
        add(command_tool("taglib", "TagLib program", lambda case: [str(helpers["taglib_embed"]), cover]))
    else:
        add(Tool("taglib", "TagLib program"), "could not be compiled (libtag1-dev?)")
    add(command_tool("mutagen", "mutagen", lambda case: [PYTHON, str(HERE / "mutagen_embed.py"), cover]),
        "" if run_quiet([PYTHON, "-c", "import mutagen"]).returncode == 0 else "python3-mutagen missing")
    add(command_tool("kid3", "kid3-cli", lambda case: ["kid3-cli", "-c", f"set picture:'{cover}' ''", "-c", "save"]),
        "" if shutil.which("kid3-cli") else "kid3-cli missing")
    add(command_tool("eyed3", "eyeD3", lambda case: ["eyeD3", "--to-v2.3", "--add-image", f"{cover}:FRONT_COVER"]),
        "" if shutil.which("eyeD3") else "eyeD3 missing")
    add(Tool("ffmpeg", "ffmpeg", run=ffmpeg_embed(cover), file_limit=ffmpeg_files),
        "" if shutil.which("ffmpeg") else "ffmpeg missing")
    if helpers.get("lb_rewrite") and helpers.get("lb_inplace"):
        programs = {"a": helpers["lb_rewrite"], "c": helpers["lb_inplace"]}
        add(command_tool("bound", "lower bound", lambda case: [str(programs[case]), str(workload.new_tag[case])]))
    else:
        add(Tool("bound", "lower bound"), "could not be compiled")
    return tools


# ---------------------------------------------------------------------------------------------
# Measuring


@dataclass
class Outcome:
    times: dict = field(default_factory=dict)  # round -> ms per file
    wrong: str = ""  # first wrong result or failure
    modes: set = field(default_factory=set)
    added: set = field(default_factory=set)
    notes: set = field(default_factory=set)


def measure_once(tool, case, workload, files, outcome, round_label):
    if tool.file_limit:
        files = files[: tool.file_limit]
    reset_files(workload, case, files)
    before = {path: path.stat() for path in files}
    started = time.perf_counter()
    done = tool.run(case, files)
    elapsed = time.perf_counter() - started
    if done.returncode != 0:
        message = (done.stderr or b"").decode(errors="replace").strip().splitlines()
        outcome.wrong = f"failed (exit {done.returncode}) in {round_label}: {message[-1] if message else ''}"
        return None
    for path in files:
        problem = check_output(path, workload)
        if problem:
            outcome.wrong = f"wrong result in {round_label}, {path.name}: {problem}"
            return None
        after = path.stat()
        outcome.modes.add(how_written(before[path], after))
        outcome.notes.update(side_effects(tool, case, before[path], after))
    outcome.added.update(added_frames(files[0]))
    leftovers = sorted(p.name for p in workload.dirs[case].iterdir() if p not in before)
    if leftovers:
        outcome.wrong = f"left files behind in {round_label}: {', '.join(leftovers[:3])}"
        return None
    return elapsed * 1000 / len(files)


def run_rounds(tools, workload, cases, rounds):
    runnable = [t for t in tools if not t.missing]
    outcomes = {(t.key, case): Outcome() for t in runnable for case in cases}
    # A short untimed pass first: warms binaries and caches and catches broken tools early.
    for case in cases:
        for tool in runnable:
            outcome = outcomes[(tool.key, case)]
            measure_once(tool, case, workload, workload.paths(case)[:3], outcome, "the warm-up")
    for number in range(rounds):
        shift = number % len(runnable)
        order = runnable[shift:] + runnable[:shift]
        for case in cases:
            for tool in order:
                outcome = outcomes[(tool.key, case)]
                if outcome.wrong:
                    continue
                ms = measure_once(tool, case, workload, workload.paths(case), outcome, f"round {number + 1}")
                if ms is not None:
                    outcome.times[number] = ms
                    log(f"round {number + 1}/{rounds} case {case} {tool.label:15s} {ms:8.2f} ms/file")
                else:
                    log(f"round {number + 1}/{rounds} case {case} {tool.label:15s} {outcome.wrong}")
    return outcomes


def measure_memory(sleevit, workload, root):
    """Peak resident memory of sleevit-cli rewriting a 1 GiB file, and whether the result is right."""
    big = root / "big" / "big.mp3"
    big.parent.mkdir(parents=True, exist_ok=True)
    copies = write_big_file(big, workload)
    os.sync()
    started = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", str(sleevit), "embed", "--type", "3", str(workload.cover_path),
                           str(big)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - started
    result = {"file_bytes": big.stat().st_size, "seconds": seconds, "exit": done.returncode}
    lines = done.stderr.strip().splitlines()
    if lines and lines[-1].isdigit():
        result["max_rss_kb"] = int(lines[-1])
    result["problem"] = check_big_file(big, workload, copies) if done.returncode == 0 else done.stderr.strip()
    shutil.rmtree(big.parent)
    return result


def check_big_file(path, workload, copies):
    with open(path, "rb") as f:
        head = f.read(ID3_HEADER_SIZE)
        end = tag_end(head)
        if end is None or head[3] != 3:
            return "no ID3v2.3 tag"
        f.seek(0)
        tag = f.read(end)
        frames = parse_v23_frames(tag)
        fronts = [v for fid, v in frames if fid == "APIC" and v.type == FRONT_COVER]
        if len(fronts) != 1 or fronts[0].data != workload.cover:
            return "not exactly one front cover equal to the cover"
        for _ in range(copies):
            if f.read(len(workload.audio)) != workload.audio:
                return "audio bytes changed"
        if f.read(1):
            return "file longer than expected"
    return None


# ---------------------------------------------------------------------------------------------
# Report


def median_ratio(outcomes, case, top, bottom):
    """Median over rounds of top/bottom, taking only rounds in which both ran."""
    a, b = outcomes.get((top, case)), outcomes.get((bottom, case))
    if not a or not b or a.wrong or b.wrong:
        return None
    ratios = [a.times[r] / b.times[r] for r in a.times if r in b.times and b.times[r] > 0]
    return statistics.median(ratios) if ratios else None


def fmt(value, digits=2):
    return "–" if value is None else f"{value:.{digits}f}"


def machine_info(workdir):
    cpu = "unknown"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    memory_kb = int(Path("/proc/meminfo").read_text().split()[1])
    source, fstype = (output_of(["findmnt", "-n", "-o", "SOURCE,FSTYPE", "-T", str(workdir)]).split() + ["?", "?"])[:2]
    device = Path(source).name
    rotational = Path(f"/sys/block/{device}/queue/rotational")
    kind = {"0": "non-rotational", "1": "reported as rotational"}.get(
        rotational.read_text().strip() if rotational.exists() else "", "unknown kind"
    )
    size = output_of(["lsblk", "-dn", "-o", "SIZE", source])
    return {
        "nproc": os.cpu_count(),
        "cpu": cpu,
        "memory": f"{memory_kb / 1024 / 1024:.0f} GiB",
        "disk": f"{source} ({size or '?'}, {kind}), {fstype}",
        "kernel": platform.release(),
    }


def versions(sleevit):
    packages = ["kid3-cli", "eyed3", "python3-mutagen", "ffmpeg", "libtag1-dev", "imagemagick"]
    found = {}
    for package in packages:
        version = output_of(["dpkg-query", "-W", "-f=${Version}", package])
        found[package] = version or "not installed"
    commit = output_of(["git", "-C", str(REPO), "rev-parse", "--short", "HEAD"])
    build_type = ""
    if sleevit:
        cache = Path(sleevit).resolve().parent.parent / "CMakeCache.txt"
        if cache.exists():
            for line in cache.read_text().splitlines():
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    build_type = line.split("=", 1)[1]
    found["sleevit-cli"] = f"{sleevit} (commit {commit or '?'}{', ' + build_type if build_type else ''})"
    return found


PEERS_THAT_MUST_LOSE_IN_A = ("kid3", "eyed3", "mutagen", "ffmpeg")
PEERS = ("taglib", "mutagen", "kid3", "eyed3", "ffmpeg")


def targets(outcomes, cases, tools, memory):
    labels = {key: key for key in PEERS} | {t.key: t.label for t in tools}
    rows = []
    if "c" in cases:
        for peer in PEERS:
            ratio = median_ratio(outcomes, "c", peer, "sleevit")
            rows.append((f"(c) sleevit-cli faster than {labels[peer]}", f"{labels[peer]} ÷ sleevit-cli ≥ 1.5", ratio,
                         None if ratio is None else ratio >= 1.5))
    if "a" in cases:
        ratio = median_ratio(outcomes, "a", "sleevit", "bound")
        rows.append(("(a) sleevit-cli near the temporary-file lower bound", "sleevit-cli ÷ lower bound ≤ 1.3", ratio,
                     None if ratio is None else ratio <= 1.3))
        for peer in PEERS:
            ratio = median_ratio(outcomes, "a", peer, "sleevit")
            if peer in PEERS_THAT_MUST_LOSE_IN_A:
                rows.append((f"(a) sleevit-cli faster than {labels[peer]}", f"{labels[peer]} ÷ sleevit-cli > 1", ratio,
                             None if ratio is None else ratio > 1))
            else:
                rows.append((f"(a) {labels[peer]} (moves the audio inside the file; unsafe if interrupted)",
                             f"{labels[peer]} ÷ sleevit-cli, reported", ratio, "info"))
    if memory is not None:
        rss = memory.get("max_rss_kb")
        rss_bytes = None if rss is None else rss * 1024  # /usr/bin/time counts KiB
        ok = None if rss_bytes is None or memory.get("problem") else rss_bytes < MEMORY_LIMIT_BYTES
        shown = None if rss_bytes is None else rss_bytes / 1e6
        rows.append(("peak memory, 1 GiB file rewritten", "max RSS in MB < 64", shown, ok))
    return rows


def render(args, workload, tools, outcomes, cases, memory, info, tool_versions, started, finished):
    lines = []
    lines.append(f"## Batch embedding ({started:%Y-%m-%d %H:%M} – {finished:%H:%M})")
    lines.append("")
    lines.append(f"Machine: {info['nproc']} CPUs, {info['cpu']}, {info['memory']} memory, disk {info['disk']}, "
                 f"Linux {info['kernel']}. Load average before / after: {args.load_before} / {args.load_after}.")
    lines.append("")
    audio_mb = len(workload.audio) / 1e6
    lines.append(f"Workload: {workload.files} copies of a {audio_mb:.2f} MB MP3 ({AUDIO_SECONDS} s, "
                 f"{AUDIO_BITRATE}bit/s CBR, libmp3lame) with an ID3v2.3 tag of title, artist and album; "
                 f"cover {len(workload.cover):,} bytes, {COVER_SIDE} x {COVER_SIDE} JFIF JPEG; "
                 f"sleevit's picture frame is {len(sleevit_picture_frame(workload.cover)):,} bytes. "
                 f"Padding: (a) {workload.padding.get('a', 0):,} bytes, (c) {workload.padding.get('c', 0):,} bytes "
                 f"({IN_PLACE_SLACK:,} to spare). {args.rounds} rounds, tool order rotated each round; the files are "
                 f"copied from a pristine file and flushed to disk (untimed) before each tool; "
                 f"times are wall clock for the whole batch divided by the number of files.")
    lines.append("")
    lines.append("Tools: " + "; ".join(f"{name} {version}" for name, version in tool_versions.items()) + ".")
    lines.append("")
    for case in cases:
        lines.append(f"### {CASES[case]}")
        lines.append("")
        lines.append("| tool | median ms/file | rounds (ms/file) | ÷ lower bound | how it writes | notes |")
        lines.append("|---|---:|---|---:|---|---|")
        for tool in tools:
            outcome = outcomes.get((tool.key, case))
            if tool.missing or outcome is None:
                lines.append(f"| {tool.label} | – | – | – | – | skipped: {tool.missing} |")
                continue
            if outcome.wrong:
                lines.append(f"| {tool.label} | – | – | – | – | **{outcome.wrong}** (not timed) |")
                continue
            times = [outcome.times[r] for r in sorted(outcome.times)]
            notes = [f"adds {', '.join(sorted(outcome.added))}"] if outcome.added else []
            notes += sorted(outcome.notes)
            if tool.file_limit and tool.file_limit < workload.files:
                notes.append(f"timed on the first {tool.file_limit} files")
            ratio = None if tool.key == "bound" else median_ratio(outcomes, case, tool.key, "bound")
            lines.append(f"| {tool.label} | {fmt(statistics.median(times) if times else None)} | "
                         f"{', '.join(f'{t:.2f}' for t in times)} | {fmt(ratio)} | "
                         f"{', '.join(sorted(outcome.modes))} | {'; '.join(notes)} |")
        lines.append("")
    lines.append("### Targets (medians of ratios taken within the same round)")
    lines.append("")
    lines.append("| target | measure | measured | met |")
    lines.append("|---|---|---:|---|")
    for name, measure, value, met in targets(outcomes, cases, tools, memory):
        shown = {True: "yes", False: "**no**", None: "not measured", "info": "–"}[met]
        lines.append(f"| {name} | {measure} | {fmt(value)} | {shown} |")
    lines.append("")
    if memory is not None:
        if "max_rss_kb" in memory:
            lines.append(f"Peak memory: sleevit-cli embedding the cover into a {memory['file_bytes'] / 2**30:.2f} GiB "
                         f"file with {REWRITE_PADDING} bytes of padding (full rewrite): max RSS "
                         f"{memory['max_rss_kb'] * 1024 / 1e6:.1f} MB, {memory['seconds']:.1f} s"
                         f"{'; result: ' + memory['problem'] if memory.get('problem') else ', result checked'}.")
        else:
            lines.append(f"Peak memory: not measured ({memory.get('problem') or 'no figure from /usr/bin/time'}).")
    else:
        lines.append("Peak memory: not measured (sleevit-cli missing or --no-memory).")
    lines.append("")
    lines.append("How the tools write: *in place* overwrites the old tag; *same file rewritten* moves the audio "
                 "inside the original file or copies a new version back into it (a crash midway leaves it "
                 "corrupt); *new file renamed over* "
                 "writes a complete new file and renames it over the original. The lower bound of (a) writes "
                 "the tag and copies the audio (1 MiB blocks) into a temporary file, fsyncs it and renames it; "
                 "that of (c) writes the prepared tag at offset 0. Neither reads or parses the old tag.")
    lines.append("")
    return "\n".join(lines)


BEGIN_MARK = "<!-- batch benchmark: begin -->"
END_MARK = "<!-- batch benchmark: end -->"


def write_results(path, section):
    """Replaces this benchmark's section of the results file and keeps everything else in it."""
    text = path.read_text() if path.exists() else "# Benchmark results\n\n"
    block = f"{BEGIN_MARK}\n{section}{END_MARK}\n"
    if BEGIN_MARK in text and END_MARK in text:
        head, rest = text.split(BEGIN_MARK, 1)
        tail = rest.split(END_MARK, 1)[1].lstrip("\n")
        text = head + block + ("\n" + tail if tail else "")
    else:
        text = text.rstrip("\n") + "\n\n" + block
    path.write_text(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", type=int, default=200, help="files per case (default 200)")
    parser.add_argument("--rounds", type=int, default=5, help="timed rounds (default 5)")
    parser.add_argument("--cases", default="a,c", help="cases to run: a, c or a,c (default)")
    parser.add_argument("--tools", default="",
                        help="comma-separated subset of sleevit,taglib,mutagen,kid3,eyed3,ffmpeg,bound")
    parser.add_argument("--workdir", type=Path, default=Path("/tmp/sleevit-batch-bench"),
                        help="where the generated files go (default /tmp/sleevit-batch-bench); keep it off the repo")
    parser.add_argument("--sleevit", default=str(REPO / "build" / "bin" / "sleevit-cli"), help="sleevit-cli binary")
    parser.add_argument("--results", type=Path, default=REPO / "bench" / "results.md", help="results file to update")
    parser.add_argument("--ffmpeg-files", type=int, default=0,
                        help="time ffmpeg (one process per file, the slowest by far) on this many files only")
    parser.add_argument("--no-memory", action="store_true", help="skip the 1 GiB peak-memory run")
    parser.add_argument("--keep", action="store_true", help="keep the generated files")
    args = parser.parse_args()
    cases = [c for c in args.cases.split(",") if c]
    if not set(cases) <= set(CASES) or args.files < 3 or args.rounds < 1:
        parser.error("cases are a and/or c; at least 3 files and 1 round")
    workdir = args.workdir.resolve()
    if workdir == REPO or REPO in workdir.parents:
        parser.error("the workload must stay outside the repository")
    if "'" in str(workdir):
        parser.error("the work folder's path must not contain a single quote (kid3-cli's command syntax)")

    started = datetime.datetime.now()
    args.load_before = " ".join(Path("/proc/loadavg").read_text().split()[:3])
    workload = prepare_workload(workdir, args.files, cases)
    helpers = compile_helpers(workdir / "bin")
    tools = make_tools(workload, args.sleevit, helpers, args.ffmpeg_files)
    if args.tools:
        wanted = args.tools.split(",")
        tools = [t for t in tools if t.key in wanted]
    for tool in tools:
        if tool.missing:
            log(f"skipping {tool.label}: {tool.missing}")
    outcomes = run_rounds(tools, workload, cases, args.rounds)
    sleevit_runs = any(t.key == "sleevit" and not t.missing for t in tools)
    memory = None
    if sleevit_runs and not args.no_memory:
        log("peak memory: sleevit-cli on a 1 GiB file")
        memory = measure_memory(args.sleevit, workload, workdir)
    args.load_after = " ".join(Path("/proc/loadavg").read_text().split()[:3])
    finished = datetime.datetime.now()

    section = render(args, workload, tools, outcomes, cases, memory, machine_info(workdir), versions(args.sleevit),
                     started, finished)
    print(section)
    write_results(args.results, section)
    raw = {f"{key}/{case}": {"ms_per_file": o.times, "wrong": o.wrong, "modes": sorted(o.modes)}
           for (key, case), o in outcomes.items()}
    (workdir / "results.json").write_text(json.dumps({"outcomes": raw, "memory": memory}, indent=1))
    log(f"wrote {args.results} (raw figures in {workdir / 'results.json'})")
    if not args.keep:
        for case in cases:
            shutil.rmtree(workload.dirs[case], ignore_errors=True)


if __name__ == "__main__":
    main()
