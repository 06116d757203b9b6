"""The library benchmark: `sleevit-cli library scan` against a mutagen-based scan of the same
10,000 files, and `sleevit-cli library fill` over 1,000 albums against stand-ins of the online
services, whose bound is MusicBrainz's pacing. Writes its section of bench/results.md."""
import argparse
import datetime
import json
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "batch"))
from common import REPO, log, output_of  # noqa: E402
from report import load_average, machine_info  # noqa: E402

import collection  # noqa: E402
from standins import StandIns  # noqa: E402

BEGIN_MARK = "<!-- library benchmark: begin -->"
END_MARK = "<!-- library benchmark: end -->"
SCAN_GOAL = 0.05
SCAN_MEMORY_GOAL_MB = 64
FILL_GOAL = 1.2
FILL_MEMORY_GOAL_MB = 128


def timed(argv, **kwargs):
    """Runs argv; returns (seconds, peak resident memory in MB, stdout)."""
    started = time.monotonic()
    process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
    out = process.stdout.read()
    err = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - started
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{argv[0]} failed: {err.decode(errors='replace')}")
    return seconds, usage.ru_maxrss / 1024, out


def portable_copy(sleevit, folder):
    """sleevit-cli with its modules in a folder of its own: its journals stay there."""
    folder.mkdir(parents=True, exist_ok=True)
    for name in ["sleevit-cli", "sleevit-cli-library.so", "sleevit-cli-search.so"]:
        shutil.copy2(sleevit.parent / name, folder / name)
    return folder / "sleevit-cli"


def scan_bench(sleevit, root, rounds):
    ours_argv = [str(sleevit), "library", "scan", "--json", str(root)]
    mutagen_argv = [sys.executable, str(HERE / "mutagen_scan.py"), str(root)]
    # Warm: both read every file once, so the cache holds the collection.
    timed(ours_argv)
    timed(mutagen_argv)
    ours, theirs, memory, ratios = [], [], [], []
    for round_number in range(rounds):
        pair = [("ours", ours_argv), ("mutagen", mutagen_argv)]
        if round_number % 2:
            pair.reverse()
        times = {}
        for name, argv in pair:
            seconds, peak, out = timed(argv)
            times[name] = seconds
            if name == "ours":
                memory.append(peak)
                summary = json.loads(out)["summary"]
            log(f"  scan round {round_number + 1}: {name} {seconds:.3f} s")
        ours.append(times["ours"])
        theirs.append(times["mutagen"])
        ratios.append(times["ours"] / times["mutagen"])
    return {"ours": ours, "mutagen": theirs, "ratio": statistics.median(ratios), "memory": max(memory),
            "summary": summary}


def fill_bench(sleevit, root, folders, latency, covers):
    stand_ins = StandIns(latency, *covers)
    ini = sleevit.parent / "sleevit-cli.ini"
    ini.write_text(f"[Online]\nMusicBrainz={stand_ins.base}\nCoverArtArchive={stand_ins.base}\n"
                   f"Deezer={stand_ins.base}\n")
    try:
        seconds, peak, out = timed([str(sleevit), "library", "fill", "--json", *map(str, folders)])
    finally:
        stand_ins.close()
    result = json.loads(out)
    albums = len(result["albums"])
    counts = stand_ins.counts
    # A second run over the filled albums: every one is ok, nothing is written.
    _, _, again = timed([str(sleevit), "library", "fill", "--json", "--sources", "folder", *map(str, folders)])
    return {"seconds": seconds, "memory": peak, "albums": albums, "summary": result["summary"],
            "counts": counts, "bound": counts["musicbrainz"] * 1.0,
            "second_run_written": json.loads(again)["summary"]["files_written"]}


def section(args, machine, scan, fill, files):
    today = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    lines = [BEGIN_MARK, f"## Library work ({today})", "",
             f"Machine: {machine['nproc']} CPUs, {machine['cpu']}, {machine['memory']} memory, disk {machine['disk']}, "
             f"Linux {machine['kernel']}. Load average before: {args.load_before}.", "",
             f"Collection: {files:,} MP3 files in 1,000 albums of 10 files (100 artists; 24 KB of audio each), "
             "generated from fixed seeds (`bench/library/collection.py`): 8 in 20 albums without a cover, 3 with "
             "one (1000 x 1000 JPEG), 2 partial, 1 with two covers, 1 small (300 pixels), 2 with only a cover.jpg, "
             "1 with a progressive cover, 1 compilation, 1 on two discs. sleevit-cli "
             f"{output_of([str(args.sleevit), '--version'])}, python3-mutagen "
             f"{output_of(['dpkg-query', '-W', '-f', '${Version}', 'python3-mutagen'])}.", ""]
    if scan:
        met = "yes" if scan["ratio"] <= SCAN_GOAL and scan["memory"] < SCAN_MEMORY_GOAL_MB else "no"
        lines += ["### Scan (warm cache)", "",
                  "| | median s | rounds (s) |", "|---|---:|---|",
                  f"| `sleevit-cli library scan --json` | {statistics.median(scan['ours']):.3f} | "
                  f"{', '.join(f'{t:.3f}' for t in scan['ours'])} |",
                  f"| mutagen scan (`mutagen_scan.py`) | {statistics.median(scan['mutagen']):.3f} | "
                  f"{', '.join(f'{t:.3f}' for t in scan['mutagen'])} |", "",
                  f"ours ÷ mutagen (median of the rounds' ratios): **{scan['ratio']:.3f}** (goal ≤ {SCAN_GOAL}); "
                  f"peak memory {scan['memory']:.1f} MB (goal < {SCAN_MEMORY_GOAL_MB}); goals met: {met}. "
                  f"Albums by state: {json.dumps(scan['summary']['by_state'])}.", ""]
    if fill:
        ratio = fill["seconds"] / fill["bound"] if fill["bound"] else float("nan")
        met = "yes" if ratio <= FILL_GOAL and fill["memory"] < FILL_MEMORY_GOAL_MB else "no"
        counts = fill["counts"]
        per_album = {key: counts[key] / fill["albums"] for key in ["musicbrainz", "coverartarchive", "deezer", "covers"]}
        lines += ["### Fill (every album without a cover)", "",
                  f"{fill['albums']:,} albums against stand-ins on 127.0.0.1 that answer after {args.latency * 1000:.0f} ms "
                  "and keep MusicBrainz's pacing (a request sooner than 1 s after the last one ended gets 503).", "",
                  "| measure | figure |", "|---|---:|",
                  f"| wall time | {fill['seconds']:.1f} s |",
                  f"| MusicBrainz requests (pacing bound at 1 s each) | {counts['musicbrainz']} ({fill['bound']:.0f} s) |",
                  f"| wall time ÷ pacing bound (goal ≤ {FILL_GOAL}) | **{ratio:.3f}** |",
                  f"| requests per album: MusicBrainz, archive listings, Deezer, covers | "
                  f"{per_album['musicbrainz']:.2f}, {per_album['coverartarchive']:.2f}, {per_album['deezer']:.2f}, "
                  f"{per_album['covers']:.2f} |",
                  f"| requests MusicBrainz refused as too soon | {counts['too_soon']} |",
                  f"| files written, albums filled | {fill['summary']['files_written']:,}, {fill['summary']['fill']:,} |",
                  f"| peak memory (goal < {FILL_MEMORY_GOAL_MB} MB) | {fill['memory']:.1f} MB |",
                  f"| files written by a second run | {fill['second_run_written']} |", "",
                  f"Goals met: {met}.", ""]
    lines.append(END_MARK)
    return "\n".join(lines) + "\n"


def write_section(results, text):
    old = results.read_text() if results.exists() else "# Benchmark results\n"
    if BEGIN_MARK in old:
        before, rest = old.split(BEGIN_MARK, 1)
        after = rest.split(END_MARK, 1)[1].lstrip("\n")
        new = before + text + ("\n" + after if after else "")
    else:
        new = old.rstrip("\n") + "\n\n" + text
    results.write_text(new)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--sleevit", type=Path, default=REPO / "build" / "bin" / "sleevit-cli")
    parser.add_argument("--workdir", type=Path, default=Path("/tmp/sleevit-library-bench"))
    parser.add_argument("--results", type=Path, default=REPO / "bench" / "results.md")
    parser.add_argument("--rounds", type=int, default=5, help="scan rounds")
    parser.add_argument("--latency", type=float, default=0.02, help="seconds each stand-in request takes")
    parser.add_argument("--fill-artists", type=int, default=collection.ARTISTS,
                        help="artists (10 albums each) the fill works on; 100 is all 1,000 albums")
    parser.add_argument("--no-scan", action="store_true")
    parser.add_argument("--no-fill", action="store_true")
    args = parser.parse_args()
    args.load_before = load_average()
    machine = machine_info(args.workdir.parent)
    args.workdir.mkdir(parents=True, exist_ok=True)
    pictures = collection.make_pictures(args.workdir / "pictures")
    sleevit = portable_copy(args.sleevit, args.workdir / "bin")
    scan = fill = None
    files = 0
    if not args.no_scan:
        root = args.workdir / "scan"
        files = collection.ensure(root, pictures, all_missing=False)
        log(f"scan: {files} files")
        scan = scan_bench(sleevit, root, args.rounds)
    if not args.no_fill:
        root = args.workdir / "fill"
        # A fresh collection every time: the fill writes it.
        if root.exists():
            shutil.rmtree(root)
        files = collection.ensure(root, pictures, all_missing=True)
        folders = [root / collection.artist_name(a) for a in range(args.fill_artists)]
        cover_1200 = args.workdir / "pictures" / "cover1200.jpg"
        cover_1000 = args.workdir / "pictures" / "cover1000.jpg"
        if not cover_1000.exists():
            subprocess.run(["convert", "-seed", "26", "-size", "1200x1200", "plasma:fractal", "-blur", "0x2",
                            "-quality", "85", str(cover_1200)], check=True)
            subprocess.run(["convert", str(cover_1200), "-resize", "1000x1000", "-quality", "85", str(cover_1000)],
                           check=True)
        log(f"fill: {args.fill_artists * collection.ALBUMS_PER_ARTIST} albums")
        fill = fill_bench(sleevit, root, folders, args.latency, (cover_1200.read_bytes(), cover_1000.read_bytes()))
    text = section(args, machine, scan, fill, files)
    print(text)
    write_section(args.results, text)


if __name__ == "__main__":
    main()
