"""Batch benchmark: embed one cover as front cover into many MP3 files with sleevit-cli and with
other taggers, against the lower bounds of the file work, and write the table to bench/results.md.

Run it through run.sh, which installs the packages and builds sleevit-cli first (run.sh --no-build
skips the build). Every tool's output is checked before its time counts; a tool with a wrong result
is reported, not timed.
"""
import argparse
import datetime
import json
import shutil
from pathlib import Path

from common import REPO, log
from make_files import prepare_workload
from many_files import measure_many_files
from report import Conditions, load_average, machine_info, render, versions, write_results
from runner import WARM_UP_FILES, measure_memory, run_rounds
from startup import measure_startup
from tools import REGISTRY, SLEEVIT, Setup, prepare_tools
from workload import CASES


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", type=int, default=200, help="files per case (default 200)")
    parser.add_argument("--rounds", type=int, default=5, help="timed rounds (default 5)")
    parser.add_argument("--cases", default=",".join(CASES),
                        help="comma-separated subset of " + ",".join(CASES) + " (default all)")
    parser.add_argument("--tools", default="",
                        help="comma-separated subset of " + ",".join(entry.key for entry in REGISTRY))
    parser.add_argument("--workdir", type=Path, default=Path("/tmp/sleevit-batch-bench"),
                        help="where the generated files go (default /tmp/sleevit-batch-bench); keep it off the repo")
    parser.add_argument("--sleevit", default=str(REPO / "build" / "bin" / "sleevit-cli"), help="sleevit-cli binary")
    parser.add_argument("--results", type=Path, default=REPO / "bench" / "results.md", help="results file to update")
    parser.add_argument("--ffmpeg-files", type=int, default=0,
                        help="time ffmpeg (one process per file, the slowest by far) on this many files only")
    parser.add_argument("--no-memory", action="store_true", help="skip the 1 GiB peak-memory run")
    parser.add_argument("--no-startup", action="store_true", help="skip the start-up comparison")
    parser.add_argument("--many-files", type=int, default=10_000,
                        help="files of 200 KB for the many-files run (default 10000, 0 skips it)")
    parser.add_argument("--keep", action="store_true", help="keep the generated files")
    args = parser.parse_args()
    args.cases = [c for c in args.cases.split(",") if c]
    if not set(args.cases) <= set(CASES) or args.files < WARM_UP_FILES or args.rounds < 1:
        parser.error(f"cases are among {','.join(CASES)}; at least {WARM_UP_FILES} files and 1 round")
    args.workdir = args.workdir.resolve()
    if args.workdir == REPO or REPO in args.workdir.parents:
        parser.error("the workload must stay outside the repository")
    if "'" in str(args.workdir):
        parser.error("the work folder's path must not contain a single quote (kid3-cli's command syntax)")
    return args


def main():
    args = parse_args()
    started, load_before = datetime.datetime.now(), load_average()
    workload = prepare_workload(args.workdir, args.files, args.cases)
    setup = Setup(workload, args.sleevit, args.workdir / "bin", args.ffmpeg_files)
    tools = prepare_tools(setup, [key for key in args.tools.split(",") if key])
    for tool in tools:
        if tool.missing:
            log(f"skipping {tool.label}: {tool.missing}")
    outcomes = run_rounds(tools, workload, args.cases, args.rounds)
    sleevit = next((t for t in tools if t.key == SLEEVIT and not t.missing), None)
    memory = None
    if sleevit and not args.no_memory:
        log("peak memory: sleevit-cli on a 1 GiB file")
        memory = measure_memory(sleevit, workload, args.workdir)
    startup = None if args.no_startup else measure_startup(tools, args.sleevit, args.rounds)
    many = None
    if sleevit and args.many_files > 0:
        many = measure_many_files(sleevit, workload, args.workdir, args.many_files)
    conditions = Conditions(args.rounds, started, datetime.datetime.now(), load_before, load_average(),
                            machine_info(args.workdir), versions(args.sleevit))

    section = render(conditions, workload, tools, outcomes, args.cases, memory, startup, many)
    print(section)
    write_results(args.results, section)
    raw = {f"{key}/{case}": {"ms_per_file": o.times, "wrong": o.wrong, "modes": sorted(o.modes)}
           for (key, case), o in outcomes.items()}
    (args.workdir / "results.json").write_text(json.dumps({"outcomes": raw, "memory": memory, "startup": startup, "many_files": many}, indent=1))
    log(f"wrote {args.results} (raw figures in {args.workdir / 'results.json'})")
    if not args.keep:
        for case in args.cases:
            shutil.rmtree(workload.dirs[case], ignore_errors=True)


if __name__ == "__main__":
    main()
