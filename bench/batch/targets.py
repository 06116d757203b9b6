"""The goals the report checks: ratios of two tools' times, taken within a round and their median
reported, and the peak memory. A new target is one entry in TARGETS."""
import operator
import statistics
from dataclasses import dataclass

from tools import BOUND, LABELS, SLEEVIT

COMPARISONS = {"≥": operator.ge, "≤": operator.le, ">": operator.gt}
MEMORY_LIMIT_BYTES = 16_000_000
STARTUP_LIMIT = 1.5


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


TARGETS = (
    Target("c", SLEEVIT, "taglib", "{top} in a quarter of the time of the {bottom}, every file durable", "≤", 0.25),
    Target("a", SLEEVIT, "kid3", "{top} faster than {bottom} (which rewrites the same file)", "≤", 1.0),
    Target("a", SLEEVIT, "mutagen", "{top} faster than {bottom} (which rewrites the same file)", "≤", 1.0),
    Target("a", SLEEVIT, BOUND, "{top} below the temporary-file bound", "≤", 0.85),
    Target("a", SLEEVIT, "taglib", "{top} against the {bottom} (moves the audio inside the file; unsafe if interrupted)"),
    Target("c", SLEEVIT, "mutagen", "{top} against {bottom}"),
    Target("c", SLEEVIT, "kid3", "{top} against {bottom}"),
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


def startup_row(startup):
    ratio = startup and startup["ratio"]
    return ("start-up: sleevit-cli --version against the TagLib program on an empty list",
            f"sleevit-cli ÷ TagLib program ≤ {STARTUP_LIMIT:g}", ratio, None if ratio is None else ratio <= STARTUP_LIMIT)


def evaluate(outcomes, cases, memory, startup=None):
    """Rows of (name, measure, measured value or None, met: True, False, None or "info")."""
    rows = [startup_row(startup)] if startup is not None else []
    for target in TARGETS:
        if target.case in cases:
            ratio = median_ratio(outcomes, target.case, target.top, target.bottom)
            rows.append((target.name(), target.measure(), ratio, target.met(ratio)))
    if memory is not None:
        rows.append(memory_row(memory))
    return rows
