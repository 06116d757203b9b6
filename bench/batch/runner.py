"""Timing: every tool on every case for a number of rounds, the order of the tools rotated by one
each round, each output checked before its time counts; and the peak-memory run."""
import os
import shutil
import subprocess
import time
from dataclasses import dataclass, field

from checks import added_frames, check_big_file, check_output, how_written, side_effects
from common import log
from make_files import reset_files, write_big_file
from tools import SLEEVIT
from workload import CASES

WARM_UP_FILES = 3
MEMORY_CASE = "a"  # the big file's tag cannot take the cover either: a full rewrite


@dataclass
class Outcome:
    times: dict = field(default_factory=dict)  # round -> ms per file
    wrong: str = ""  # first wrong result or failure
    modes: set = field(default_factory=set)
    added: set = field(default_factory=set)
    notes: set = field(default_factory=set)


def measure_once(tool, case, workload, files, outcome, round_label):
    """Runs the tool on fresh copies of the files; ms per file, or None with outcome.wrong saying why."""
    if tool.runner.file_limit:
        files = files[: tool.runner.file_limit]
    reset_files(workload, case, files)
    before = {path: path.stat() for path in files}
    started = time.perf_counter()
    done = tool.runner.run(case, files)
    elapsed = time.perf_counter() - started
    if done.returncode != 0:
        message = (done.stderr or b"").decode(errors="replace").strip().splitlines()
        outcome.wrong = f"failed (exit {done.returncode}) in {round_label}: {message[-1] if message else ''}"
        return None
    expected_writing = CASES[case].sleevit_writes if tool.key == SLEEVIT else None
    for path in files:
        problem = check_output(path, workload)
        if problem:
            outcome.wrong = f"wrong result in {round_label}, {path.name}: {problem}"
            return None
        after = path.stat()
        outcome.modes.add(how_written(before[path], after))
        outcome.notes.update(side_effects(before[path], after, expected_writing))
    outcome.added.update(added_frames(files[0]))
    leftovers = sorted(p.name for p in workload.dirs[case].iterdir() if p not in before)
    if leftovers:
        outcome.wrong = f"left files behind in {round_label}: {', '.join(leftovers[:3])}"
        return None
    return elapsed * 1000 / len(files)


def run_rounds(tools, workload, cases, rounds):
    """Outcomes by (tool key, case) of the tools that can run."""
    runnable = [t for t in tools if not t.missing]
    outcomes = {(t.key, case): Outcome() for t in runnable for case in cases}
    # A short untimed pass first: warms binaries and caches and catches broken tools early.
    for case in cases:
        for tool in runnable:
            outcome = outcomes[(tool.key, case)]
            measure_once(tool, case, workload, workload.paths(case)[:WARM_UP_FILES], outcome, "the warm-up")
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


def measure_memory(tool, workload, root):
    """Peak resident memory of a batch tool rewriting a 1 GiB file, and whether the result is right."""
    big = root / "big" / "big.mp3"
    big.parent.mkdir(parents=True, exist_ok=True)
    copies = write_big_file(big, workload)
    os.sync()
    started = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", *tool.runner.command(MEMORY_CASE), str(big)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - started
    result = {"file_bytes": big.stat().st_size, "seconds": seconds, "exit": done.returncode}
    lines = done.stderr.strip().splitlines()
    if lines and lines[-1].isdigit():
        result["max_rss_kb"] = int(lines[-1])
    result["problem"] = check_big_file(big, workload, copies) if done.returncode == 0 else done.stderr.strip()
    shutil.rmtree(big.parent)
    return result
