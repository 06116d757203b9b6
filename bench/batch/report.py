"""The report: the conditions of the run, one table per case, the targets and the peak memory, as a
section of bench/results.md that replaces the previous one and keeps the rest of the file."""
import datetime
import os
import platform
import statistics
from dataclasses import dataclass
from pathlib import Path

from common import REPO, output_of
from make_files import PACKAGES as WORKLOAD_PACKAGES
from many_files import SAMPLE_INTERVAL, SMALL_FILE_SIZE
from startup import STARTS_PER_ROUND
from targets import evaluate, median_ratio
from tools import BOUND, REGISTRY
from workload import AUDIO_BITRATE, AUDIO_SECONDS, CASES, COVER_SIDE, REWRITE_PADDING, sleevit_picture_frame

BEGIN_MARK = "<!-- batch benchmark: begin -->"
END_MARK = "<!-- batch benchmark: end -->"


def load_average():
    return " ".join(Path("/proc/loadavg").read_text().split()[:3])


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
    """Versions of the packages of every registered tool and of the workload makers, and the sleevit-cli build."""
    packages = dict.fromkeys([entry.package for entry in REGISTRY if entry.package] + list(WORKLOAD_PACKAGES))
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


@dataclass
class Conditions:
    """When and on what the figures were taken."""

    rounds: int
    started: datetime.datetime
    finished: datetime.datetime
    load_before: str
    load_after: str
    machine: dict
    versions: dict


def fmt(value, digits=2):
    return "–" if value is None else f"{value:.{digits}f}"


def conditions_lines(conditions, workload):
    info = conditions.machine
    audio_mb = len(workload.audio) / 1e6
    picture = len(sleevit_picture_frame(workload.cover))
    padding = ", ".join(
        f"({key}) {size:,} bytes" + (f" ({size - picture:,} to spare)" if size >= picture else "")
        for key, size in workload.padding.items()
    )
    return [
        f"## Batch embedding ({conditions.started:%Y-%m-%d %H:%M} – {conditions.finished:%H:%M})",
        "",
        f"Machine: {info['nproc']} CPUs, {info['cpu']}, {info['memory']} memory, disk {info['disk']}, "
        f"Linux {info['kernel']}. Load average before / after: {conditions.load_before} / {conditions.load_after}.",
        "",
        f"Workload: {workload.files} copies of a {audio_mb:.2f} MB MP3 ({AUDIO_SECONDS} s, "
        f"{AUDIO_BITRATE}bit/s CBR, libmp3lame) with an ID3v2.3 tag of title, artist and album; "
        f"cover {len(workload.cover):,} bytes, {COVER_SIDE} x {COVER_SIDE} JFIF JPEG; "
        f"sleevit's picture frame is {picture:,} bytes. "
        f"Padding: {padding}. {conditions.rounds} rounds, tool order rotated each round; the files are "
        f"copied from a pristine file and flushed to disk (untimed) before each tool; "
        f"times are wall clock for the whole batch divided by the number of files.",
        "",
        "Tools: " + "; ".join(f"{name} {version}" for name, version in conditions.versions.items()) + ".",
        "",
    ]


def tool_row(tool, case, outcomes, workload):
    outcome = outcomes.get((tool.key, case))
    if tool.missing or outcome is None:
        return f"| {tool.label} | – | – | – | – | skipped: {tool.missing} |"
    if outcome.wrong:
        return f"| {tool.label} | – | – | – | – | **{outcome.wrong}** (not timed) |"
    times = [outcome.times[r] for r in sorted(outcome.times)]
    notes = [f"adds {', '.join(sorted(outcome.added))}"] if outcome.added else []
    notes += sorted(outcome.notes)
    if tool.runner.file_limit and tool.runner.file_limit < workload.files:
        notes.append(f"timed on the first {tool.runner.file_limit} files")
    ratio = None if tool.key == BOUND else median_ratio(outcomes, case, tool.key, BOUND)
    return (f"| {tool.label} | {fmt(statistics.median(times) if times else None)} | "
            f"{', '.join(f'{t:.2f}' for t in times)} | {fmt(ratio)} | "
            f"{', '.join(sorted(outcome.modes))} | {'; '.join(notes)} |")


def case_lines(case, tools, outcomes, workload):
    return [
        f"### {CASES[case].title}",
        "",
        "| tool | median ms/file | rounds (ms/file) | ÷ lower bound | how it writes | notes |",
        "|---|---:|---|---:|---|---|",
        *(tool_row(tool, case, outcomes, workload) for tool in tools),
        "",
    ]


def targets_lines(outcomes, cases, memory, startup=None):
    met_shown = {True: "yes", False: "**no**", None: "not measured", "info": "–"}
    return [
        "### Targets (medians of ratios taken within the same round)",
        "",
        "| target | measure | measured | met |",
        "|---|---|---:|---|",
        *(f"| {name} | {measure} | {fmt(value)} | {met_shown[met]} |"
          for name, measure, value, met in evaluate(outcomes, cases, memory, startup)),
        "",
    ]


def memory_line(memory):
    if memory is None:
        return "Peak memory: not measured (sleevit-cli missing or --no-memory)."
    if "max_rss_kb" not in memory:
        return f"Peak memory: not measured ({memory.get('problem') or 'no figure from /usr/bin/time'})."
    return (f"Peak memory: sleevit-cli embedding the cover into a {memory['file_bytes'] / 2**30:.2f} GiB "
            f"file with {REWRITE_PADDING} bytes of padding (full rewrite): max RSS "
            f"{memory['max_rss_kb'] * 1024 / 1e6:.1f} MB, {memory['seconds']:.1f} s"
            f"{'; result: ' + memory['problem'] if memory.get('problem') else ', result checked'}.")


def startup_line(startup):
    if startup is None:
        return "Start-up: not measured (sleevit-cli or the TagLib program missing, or --no-startup)."
    return (f"Start-up: `sleevit-cli --version` {startup['sleevit_ms']:.2f} ms, the TagLib program on an empty "
            f"list {startup['taglib_ms']:.2f} ms (medians of {STARTS_PER_ROUND} starts per round, paired and "
            "rotated).")


def many_files_line(many):
    if many is None:
        return "Many files: not measured (--many-files 0)."
    rss = "?" if many["max_rss_kb"] is None else f"{many['max_rss_kb'] * 1024 / 1e6:.1f} MB"
    return (f"Many files: sleevit-cli embedding the cover into {many['files']:,} files of "
            f"{SMALL_FILE_SIZE // 1000} KB in one batch (every file rewritten): {many['seconds']:.1f} s, "
            f"{many['files_per_second']:.0f} files/s, max RSS {rss}, at most "
            f"{many['most_temporary_bytes'] / 1e6:.1f} MB of temporary files alive at once (sampled every "
            f"{SAMPLE_INTERVAL:g} s)" + (f"; result: {many['problem']}." if many["problem"] else ", result checked."))


def crash_promises():
    return ("What each tool promises after a crash or power loss: *sleevit-cli* reports a file done only once its "
            "new bytes (and for a rewrite the rename and the folder) are flushed to disk, and a rewrite replaces "
            "the file by one rename, so every file is its complete old or complete new version and every file "
            "reported done is the new one. The *TagLib program*, *mutagen*, *kid3-cli* and *eyeD3* flush nothing "
            "and rewrite the file itself: killed during a rewrite the file is cut or mixed, and after a power loss "
            "even a file reported done may be lost or torn. *ffmpeg* writes a new file and renames it without "
            "flushing it: a power loss may leave the name with an empty or partial file. The lower bounds flush "
            "like sleevit-cli (the rewrite bound) or not at all (the in-place bound).")


def how_the_tools_write():
    bounds = "; that of ".join(f"({case.key}) {case.lower_bound_does}" for case in CASES.values())
    return ("How the tools write: *in place* overwrites the old tag; *same file rewritten* moves the audio "
            "inside the original file or copies a new version back into it (a crash midway leaves it corrupt); "
            "*new file renamed over* writes a complete new file and renames it over the original. "
            f"The lower bound of {bounds}. {'Neither' if len(CASES) == 2 else 'None of them'} reads or parses "
            "the old tag.")


def render(conditions, workload, tools, outcomes, cases, memory, startup=None, many=None):
    lines = conditions_lines(conditions, workload)
    for case in cases:
        lines += case_lines(case, tools, outcomes, workload)
    lines += targets_lines(outcomes, cases, memory, startup)
    lines += [memory_line(memory), "", startup_line(startup), "", many_files_line(many), "",
              how_the_tools_write(), "", crash_promises(), ""]
    return "\n".join(lines)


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
