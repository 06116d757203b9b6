"""Many small files in one batch: sleevit-cli embeds the cover into thousands of files of 200 KB
whose tags cannot take it (every file rewritten), and the run reports files per second, peak
memory, and the most bytes its temporary files held at once (sampled from the folder)."""
import os
import shutil
import subprocess
import threading
import time

from common import log
from id3v23 import v23_tag
from workload import REWRITE_PADDING, text_frames

SMALL_FILE_SIZE = 200_000
SAMPLE_INTERVAL = 0.1  # seconds between looks at the temporary files; scanning the folder costs CPU
TEMP_SUFFIX = ".$$$"


def make_small_files(folder, workload, count):
    frames = text_frames()
    tag = v23_tag(frames, len(frames) + REWRITE_PADDING)
    body = tag + (workload.audio * (SMALL_FILE_SIZE // len(workload.audio) + 1))[: SMALL_FILE_SIZE - len(tag)]
    folder.mkdir(parents=True, exist_ok=True)
    files = [folder / f"{i:05d}.mp3" for i in range(count)]
    for path in files:
        path.write_bytes(body)
    os.sync()
    return files


def temporary_bytes(folder):
    total = 0
    with os.scandir(folder) as entries:
        for entry in entries:
            if entry.name.endswith(TEMP_SUFFIX):
                try:
                    total += entry.stat(follow_symlinks=False).st_size
                except FileNotFoundError:
                    pass  # renamed meanwhile
    return total


def measure_many_files(tool, workload, root, count):
    folder = root / "many"
    log(f"many files: making {count} files of {SMALL_FILE_SIZE // 1000} KB")
    files = make_small_files(folder, workload, count)
    most = [0]
    done = threading.Event()

    def watch():
        while not done.is_set():
            most[0] = max(most[0], temporary_bytes(folder))
            time.sleep(SAMPLE_INTERVAL)

    watcher = threading.Thread(target=watch)
    log(f"many files: sleevit-cli on {count} files")
    started = time.perf_counter()
    watcher.start()
    run = subprocess.run(["/usr/bin/time", "-f", "%M", *tool.runner.command("a"), *map(str, files)],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - started
    done.set()
    watcher.join()
    lines = run.stderr.strip().splitlines()
    left = sum(1 for name in os.listdir(folder) if name.endswith(TEMP_SUFFIX))
    grown = sum(1 for path in files if path.stat().st_size > SMALL_FILE_SIZE)
    problem = None
    if run.returncode != 0:
        problem = run.stderr.strip()[-300:]
    elif left or grown != count:
        problem = f"{left} temporary files left, {count - grown} files without the cover"
    result = {"files": count, "seconds": seconds, "files_per_second": count / seconds,
              "max_rss_kb": int(lines[-1]) if lines and lines[-1].isdigit() else None,
              "most_temporary_bytes": most[0], "problem": problem}
    shutil.rmtree(folder)
    return result
