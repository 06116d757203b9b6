"""Start-up: `sleevit-cli --version` against the TagLib program given an empty list of files,
paired and rotated within each round, the median of the rounds' ratios reported."""
import statistics
import subprocess
import time

from common import log
from tools import SLEEVIT

STARTS_PER_ROUND = 21  # the median of a round's starts smooths out a stray slow one


def seconds_to_run(argv):
    started = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - started


def measure_startup(tools, sleevit_binary, rounds):
    """{'sleevit_ms', 'taglib_ms', 'ratio'} or None when either program is missing."""
    by_key = {tool.key: tool for tool in tools if not tool.missing}
    if SLEEVIT not in by_key or "taglib" not in by_key:
        return None
    programs = {"sleevit": [sleevit_binary, "--version"], "taglib": by_key["taglib"].runner.command("c")}
    medians = {name: [] for name in programs}
    for number in range(rounds):
        order = list(programs) if number % 2 == 0 else list(reversed(programs))
        times = {name: [] for name in programs}
        for _ in range(STARTS_PER_ROUND):
            for name in order:
                times[name].append(seconds_to_run(programs[name]))
        for name in programs:
            medians[name].append(statistics.median(times[name]) * 1000)
        log(f"start-up round {number + 1}/{rounds}: " +
            ", ".join(f"{name} {medians[name][-1]:.2f} ms" for name in programs))
    ratios = [s / t for s, t in zip(medians["sleevit"], medians["taglib"]) if t > 0]
    return {"sleevit_ms": statistics.median(medians["sleevit"]), "taglib_ms": statistics.median(medians["taglib"]),
            "ratio": statistics.median(ratios) if ratios else None}
