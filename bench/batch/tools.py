"""The tools under test, one small adapter each. An adapter gets the run's Setup and returns how to
run the tool on a batch of files (Batch or EachFile), or raises Unavailable with the reason it
cannot run here. A new tool is one adapter with its @tool line; a peer gets its targets against
sleevit-cli in every case by itself."""
import os
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

from common import HERE, log, output_of, run_quiet
from id3v23 import FRONT_COVER
from workload import CASES, Workload

PYTHON = "/usr/bin/python3"  # Debian's python, the one python3-mutagen belongs to
SLEEVIT = "sleevit"
BOUND = "bound"


class Unavailable(Exception):
    """Why a tool cannot run on this machine."""


@dataclass
class Setup:
    """What the adapters get."""

    workload: Workload
    sleevit: str  # the sleevit-cli binary
    bin_dir: Path  # where helper programs are compiled to
    ffmpeg_files: int  # ffmpeg is timed on this many files only when not 0

    @property
    def cover(self):
        return str(self.workload.cover_path)

    def compile(self, source, libs=()):
        """Compiles a helper program beside this file into bin_dir; its path, or None (the reason is logged)."""
        self.bin_dir.mkdir(parents=True, exist_ok=True)
        program = self.bin_dir / Path(source).stem
        compiler = ["g++", "-std=c++20"] if source.endswith(".cpp") else ["cc"]
        done = subprocess.run(compiler + ["-O2", "-Wall", "-Wextra", "-o", str(program), str(HERE / source), *libs],
                              capture_output=True, text=True)
        if done.returncode != 0:
            log(f"cannot build {program.name}:\n{done.stderr}")
            return None
        return str(program)


@dataclass
class Batch:
    """A tool that takes the whole batch in one process: command(case), then the file names."""

    command: Callable[[str], list]
    file_limit: int = 0  # times only the first files of the batch when not 0

    def run(self, case, files):
        return run_quiet(self.command(case) + [str(f) for f in files])


@dataclass
class EachFile:
    """A tool that takes one file at a time: embed(path) returns the finished process."""

    embed: Callable[[Path], subprocess.CompletedProcess]
    file_limit: int = 0

    def run(self, case, files):
        for path in files:
            done = self.embed(path)
            if done.returncode != 0:
                break
        return done


@dataclass(frozen=True)
class Entry:
    key: str
    label: str
    adapter: Callable[[Setup], object]
    package: str  # the Debian package whose version the report gives
    peer: bool  # compared with sleevit-cli in the targets


REGISTRY = []  # in the order of the report's rows


def tool(key, label, package="", peer=True):
    def register(adapter):
        REGISTRY.append(Entry(key, label, adapter, package, peer))
        return adapter

    return register


def require_program(name):
    if not shutil.which(name):
        raise Unavailable(f"{name} missing")


@tool(SLEEVIT, "sleevit-cli", peer=False)
def sleevit_cli(setup):
    if not (setup.sleevit and os.access(setup.sleevit, os.X_OK)):
        raise Unavailable(f"not built ({setup.sleevit or 'no path'})")
    return Batch(lambda case: [setup.sleevit, "embed", "--type", str(FRONT_COVER), setup.cover])


@tool("taglib", "TagLib program", package="libtag1-dev")
def taglib(setup):
    program = setup.compile("taglib_embed.cpp", output_of(["pkg-config", "--libs", "taglib"]).split())
    if not program:
        raise Unavailable("could not be compiled (libtag1-dev?)")
    return Batch(lambda case: [program, setup.cover])


@tool("mutagen", "mutagen", package="python3-mutagen")
def mutagen(setup):
    if run_quiet([PYTHON, "-c", "import mutagen"]).returncode != 0:
        raise Unavailable("python3-mutagen missing")
    return Batch(lambda case: [PYTHON, str(HERE / "mutagen_embed.py"), setup.cover])


@tool("kid3", "kid3-cli", package="kid3-cli")
def kid3(setup):
    require_program("kid3-cli")
    return Batch(lambda case: ["kid3-cli", "-c", f"set picture:'{setup.cover}' ''", "-c", "save"])


@tool("eyed3", "eyeD3", package="eyed3")
def eyed3(setup):
    require_program("eyeD3")
    return Batch(lambda case: ["eyeD3", "--to-v2.3", "--add-image", f"{setup.cover}:FRONT_COVER"])


@tool("ffmpeg", "ffmpeg", package="ffmpeg")
def ffmpeg(setup):
    require_program("ffmpeg")

    # ffmpeg cannot write into its input: one process per file writes a new file that replaces the old.
    def embed(path):
        temp = path.with_suffix(".ffmpeg.mp3")
        done = run_quiet(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", str(path),
                          "-i", setup.cover, "-map", "0:a", "-map", "1:v", "-c", "copy", "-id3v2_version", "3",
                          "-metadata:s:v", "comment=Cover (front)", str(temp)])
        if done.returncode == 0:
            shutil.copymode(path, temp)
            os.replace(temp, path)
        return done

    return EachFile(embed, file_limit=setup.ffmpeg_files)


@tool(BOUND, "lower bound", peer=False)
def lower_bound(setup):
    programs = {key: setup.compile(case.lower_bound) for key, case in CASES.items()}
    if not all(programs.values()):
        raise Unavailable("could not be compiled")
    return Batch(lambda case: [programs[case], str(setup.workload.new_tag[case])])


PEERS = tuple(entry.key for entry in REGISTRY if entry.peer)
LABELS = {entry.key: entry.label for entry in REGISTRY}


@dataclass
class Tool:
    key: str
    label: str
    runner: object = None  # Batch or EachFile
    missing: str = ""  # why the tool is not run


def prepare_tools(setup, wanted=()):
    """The registered tools (those in wanted, when given), each ready to run or with the reason it is not."""
    tools = []
    for entry in REGISTRY:
        if wanted and entry.key not in wanted:
            continue
        try:
            tools.append(Tool(entry.key, entry.label, runner=entry.adapter(setup)))
        except Unavailable as reason:
            tools.append(Tool(entry.key, entry.label, missing=str(reason)))
    return tools
