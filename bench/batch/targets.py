"""The goals the report checks: ratios of two tools' times, taken within a round and their median
reported, and the peak memory. A new target is one entry in TARGETS."""
import operator
import statistics
from dataclasses import dataclass

from tools import BOUND, LABELS, PEERS, SLEEVIT

COMPARISONS = {"≥": operator.ge, "≤": operator.le, ">": operator.gt}
MEMORY_LIMIT_BYTES = 64_000_000


@dataclass(frozen=True)
class Target:
    case: str
    top: str  # the tool whose time is divided ...
    bottom: str  # ... by this one's
    goal: str  # what is wanted; {top} and {bottom} stand for the tools' labels
    comparison: str = ""  # one of COMPARISONS; none when the ratio is only reported
    limit: float = 0

    def name(self):
        return f"({self.case}) " + self.goal.format(top=LABELS[self.top], bottom=LABELS[self.bottom])

    def measure(self):
        ratio = f"{LABELS[self.top]} ÷ {LABELS[self.bottom]}"
        return f"{ratio} {self.comparison} {self.limit:g}" if self.comparison else f"{ratio}, reported"

    def met(self, ratio):
        if not self.comparison:
            return "info"
        return None if ratio is None else COMPARISONS[self.comparison](ratio, self.limit)


def sleevit_faster_than_peers(case, comparison, limit, only_reported=None):
    """One target per peer: its time over sleevit-cli's. The peers in only_reported (key -> why)
    get their ratio shown but not judged."""
    only_reported = only_reported or {}
    return tuple(
        Target(case, peer, SLEEVIT, "{top} (" + only_reported[peer] + ")")
        if peer in only_reported
        else Target(case, peer, SLEEVIT, "{bottom} faster than {top}", comparison, limit)
        for peer in PEERS
    )


TARGETS = (
    *sleevit_faster_than_peers("c", "≥", 1.5),
    Target("a", SLEEVIT, BOUND, "{top} near the temporary-file lower bound", "≤", 1.3),
    *sleevit_faster_than_peers("a", ">", 1,
                               only_reported={"taglib": "moves the audio inside the file; unsafe if interrupted"}),
)


def median_ratio(outcomes, case, top, bottom):
    """Median over rounds of top/bottom, taking only rounds in which both ran."""
    a, b = outcomes.get((top, case)), outcomes.get((bottom, case))
    if not a or not b or a.wrong or b.wrong:
        return None
    ratios = [a.times[r] / b.times[r] for r in a.times if r in b.times and b.times[r] > 0]
    return statistics.median(ratios) if ratios else None


def memory_row(memory):
    rss = memory.get("max_rss_kb")
    rss_bytes = None if rss is None else rss * 1024  # /usr/bin/time counts KiB
    ok = None if rss_bytes is None or memory.get("problem") else rss_bytes < MEMORY_LIMIT_BYTES
    shown = None if rss_bytes is None else rss_bytes / 1e6
    return ("peak memory, 1 GiB file rewritten", f"max RSS in MB < {MEMORY_LIMIT_BYTES // 1_000_000}", shown, ok)


def evaluate(outcomes, cases, memory):
    """Rows of (name, measure, measured value or None, met: True, False, None or "info")."""
    rows = []
    for target in TARGETS:
        if target.case in cases:
            ratio = median_ratio(outcomes, target.case, target.top, target.bottom)
            rows.append((target.name(), target.measure(), ratio, target.met(ratio)))
    if memory is not None:
        rows.append(memory_row(memory))
    return rows
