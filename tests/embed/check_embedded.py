#!/usr/bin/python3
"""Checks the MP3 files the embedder wrote in the end-to-end test, in one process.

Usage: check_embedded.py ORACLE PICTURE MANIFEST

Each MANIFEST line is "KIND<TAB>ORIGINAL<TAB>RESULT<TAB>ACCEPTED", KIND "added" (a front
cover was added) or "removed" (all pictures were removed), ACCEPTED the oracle's loss
categories the test accepts for this file, comma-separated, or "-". For every line one
line is printed: "OK" or "FAIL: <reason>". A result must pass the oracle's
`diff --ignore-apic --strict` against its original, apart from the accepted categories;
through mutagen an "added" result holds exactly one front cover, the picture, and a
"removed" one no picture at all.
"""
import importlib.util
import io
import re
import sys

from mutagen.id3 import ID3, ID3NoHeaderError


def load_oracle(path):
    module_location = importlib.util.spec_from_file_location("id3oracle", path)
    module = importlib.util.module_from_spec(module_location)
    module_location.loader.exec_module(module)
    return module


def oracle_diff(oracle, original, result):
    """The oracle's exit code and report, run in this process to save its start-up."""
    saved, sys.stdout = sys.stdout, io.TextIOWrapper(io.BytesIO(), encoding="utf-8")
    try:
        code = oracle.main(["diff", "--ignore-apic", "--strict", original, result])
        sys.stdout.flush()
        report = sys.stdout.buffer.getvalue().decode("utf-8", "replace")
    finally:
        sys.stdout = saved
    return code, report


def pictures(path):
    try:
        return ID3(path).getall("APIC")
    except ID3NoHeaderError:
        return []


def losses(report):
    """The loss categories the oracle's summary line counts."""
    summary = re.search(r"^summary: (.*)$", report, re.M)
    counts = dict(item.split("=") for item in summary.group(1).split()) if summary else {}
    return {name for name, count in counts.items() if name in LOSS_CATEGORIES and count != "0"}


LOSS_CATEGORIES = ("unreadable", "lost", "changed", "audio", "id3v1", "trailer")


def check(oracle, picture, kind, original, result, accepted):
    code, report = oracle_diff(oracle, original, result)
    found_losses = losses(report)
    if code != 0 and (not found_losses or not found_losses <= accepted):
        findings = [line for line in report.splitlines() if "LOSS" in line]
        return "oracle exit %d: %s" % (code, " | ".join(findings) or report.replace("\n", " | "))
    found = pictures(result)
    if kind == "removed":
        return "pictures left: %d" % len(found) if found else None
    fronts = [p for p in found if p.type == 3]
    if len(fronts) != 1:
        return "front covers: %d" % len(fronts)
    if fronts[0].data != picture or fronts[0].mime != "image/jpeg":
        return "front cover differs (mime %r, %d bytes)" % (fronts[0].mime, len(fronts[0].data))
    return None


def main(argv):
    oracle = load_oracle(argv[0])
    with open(argv[1], "rb") as f:
        picture = f.read()
    with open(argv[2], encoding="utf-8") as f:
        lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    for kind, original, result, accepted in lines:
        try:
            problem = check(oracle, picture, kind, original, result, set(accepted.split(",")) - {"-", ""})
        except Exception as e:  # a crash on one file must not hide the others
            problem = "%s: %s" % (type(e).__name__, e)
        print("OK" if problem is None else "FAIL: " + problem.replace("\n", " "))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
