"""Checking a tool's output: a file counts only when its tag holds the workload's texts and exactly
the cover, and every byte of the audio is where it was."""
import os

from id3v23 import FRONT_COVER, ID3_HEADER_SIZE, parse_v23_frames, tag_end
from workload import IN_PLACE, NEW_FILE_RENAMED_OVER, SAME_FILE_REWRITTEN, TEXT_FRAMES


def header_problem(head, file_size):
    """None when head begins an ID3v2.3 tag that fits in the file, else what is wrong."""
    end = tag_end(head)
    if end is None:
        return "no ID3v2 tag at the start"
    if head[3] != 3:
        return f"ID3v2.{head[3]} instead of ID3v2.3"
    if end > file_size:
        return "tag size runs past the end of the file"
    return None


def tag_problem(tag, workload, expect_cover=True):
    """None when the tag holds the workload's texts and the cover (or no picture), else what is wrong."""
    try:
        frames = parse_v23_frames(tag)
    except (ValueError, IndexError, UnicodeDecodeError) as error:
        return f"tag cannot be read: {error}"
    texts = [(fid, value) for fid, value in frames if fid != "APIC"]
    for frame_id, text in TEXT_FRAMES:
        found = [value for fid, value in texts if fid == frame_id]
        if found != [text]:
            return f"{frame_id} is {found!r}, expected [{text!r}]"
    pictures = [value for fid, value in frames if fid == "APIC"]
    if not expect_cover:
        return None if not pictures else "unexpected picture"
    fronts = [p for p in pictures if p.type == FRONT_COVER]
    if len(fronts) != 1:
        return f"{len(fronts)} front covers"
    if len(pictures) != 1:
        return f"{len(pictures) - 1} other pictures"
    if fronts[0].data != workload.cover:
        return "picture bytes differ from the cover"
    if fronts[0].mime != "image/jpeg":
        return f"MIME type {fronts[0].mime!r}"
    return None


def check_output(path, workload, expect_cover=True):
    """None when the file is right, else what is wrong with it."""
    data = path.read_bytes()
    problem = header_problem(data, len(data))
    if problem:
        return problem
    end = tag_end(data)
    if data[end:] != workload.audio:
        if data[end:-128] == workload.audio and data[-128:-125] == b"TAG":
            return "adds an ID3v1 tag"
        return "audio bytes changed"
    return tag_problem(data[:end], workload, expect_cover)


def check_big_file(path, workload, copies):
    """check_output for the memory run's file, which holds the audio `copies` times: read in pieces."""
    with open(path, "rb") as f:
        head = f.read(ID3_HEADER_SIZE)
        problem = header_problem(head, os.fstat(f.fileno()).st_size)
        if problem:
            return problem
        problem = tag_problem(head + f.read(tag_end(head) - len(head)), workload)
        if problem:
            return problem
        for _ in range(copies):
            if f.read(len(workload.audio)) != workload.audio:
                return "audio bytes changed"
        if f.read(1):
            return "file longer than expected"
    return None


def added_frames(path):
    data = path.read_bytes()
    frames = parse_v23_frames(data[: tag_end(data)])
    known = {fid for fid, _ in TEXT_FRAMES} | {"APIC"}
    return sorted({fid for fid, _ in frames if fid not in known})


def how_written(before, after):
    """In place, the original file rewritten with its audio moved, or a new file renamed over it."""
    if after.st_ino != before.st_ino:
        return NEW_FILE_RENAMED_OVER
    return IN_PLACE if after.st_size == before.st_size else SAME_FILE_REWRITTEN


def side_effects(before, after, expected_writing=None):
    """What a tool did beyond the checked result that a user would care about."""
    notes = []
    if after.st_mode & 0o7777 != before.st_mode & 0o7777:
        notes.append(f"file mode {before.st_mode & 0o7777:o} becomes {after.st_mode & 0o7777:o}")
    if expected_writing and how_written(before, after) != expected_writing:
        notes.append(f"expected: {expected_writing}")
    return notes
