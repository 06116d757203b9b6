"""ID3v2.3 bytes: building the workload's tags and reading back what the tools wrote."""
import struct
from dataclasses import dataclass

ID3_HEADER_SIZE = 10
FRONT_COVER = 3  # picture type


def syncsafe(value):
    return bytes(((value >> 21) & 0x7F, (value >> 14) & 0x7F, (value >> 7) & 0x7F, value & 0x7F))


def unsyncsafe(data):
    return (data[0] << 21) | (data[1] << 14) | (data[2] << 7) | data[3]


def v23_frame(frame_id, body):
    return frame_id.encode("ascii") + struct.pack(">I", len(body)) + b"\0\0" + body


def v23_tag(frames, tag_size):
    assert tag_size >= len(frames)
    return b"ID3\x03\x00\x00" + syncsafe(tag_size) + frames + bytes(tag_size - len(frames))


def tag_end(data):
    """Offset behind the ID3v2 tag, or None when the data does not begin with one."""
    if len(data) < ID3_HEADER_SIZE or data[:3] != b"ID3":
        return None
    footer = ID3_HEADER_SIZE if data[5] & 0x10 else 0
    return ID3_HEADER_SIZE + unsyncsafe(data[6:10]) + footer


def decode_text(encoding, raw):
    if encoding == 0:
        return raw.decode("latin-1").rstrip("\0")
    if encoding == 1:
        return raw.decode("utf-16").rstrip("\0")
    if encoding == 2:
        return raw.decode("utf-16-be").rstrip("\0")
    return raw.decode("utf-8").rstrip("\0")


def split_terminated(encoding, raw):
    """Splits a terminated string off the front of raw: (string bytes, rest)."""
    if encoding in (1, 2):
        for i in range(0, len(raw) - 1, 2):
            if raw[i] == 0 and raw[i + 1] == 0:
                return raw[:i], raw[i + 2 :]
        raise ValueError("unterminated UTF-16 string")
    end = raw.index(b"\0")
    return raw[:end], raw[end + 1 :]


@dataclass
class Picture:
    mime: str
    type: int
    description: str
    data: bytes


def is_frame_id(raw):
    return all(ord("A") <= c <= ord("Z") or ord("0") <= c <= ord("9") for c in raw)


def parse_v23_frames(tag):
    """Frames of an ID3v2.3 tag as (id, decoded value) in file order; raises ValueError on what a
    correct v2.3 writer would not produce."""
    flags = tag[5]
    body = tag[ID3_HEADER_SIZE:]
    if flags & 0x80:  # v2.3 unsynchronises the whole tag
        body = body.replace(b"\xff\x00", b"\xff")
    if flags & 0x40:
        (extended_size,) = struct.unpack(">I", body[:4])
        body = body[4 + extended_size :]
    frames = []
    pos = 0
    while pos + 10 <= len(body) and is_frame_id(body[pos : pos + 4]):
        frame_id = body[pos : pos + 4].decode("ascii")
        (size,) = struct.unpack(">I", body[pos + 4 : pos + 8])
        frame_flags = body[pos + 9]
        payload = body[pos + 10 : pos + 10 + size]
        if len(payload) != size:
            raise ValueError(f"frame {frame_id} runs past the tag")
        if frame_flags & 0xC0:
            raise ValueError(f"frame {frame_id} is compressed or encrypted")
        if frame_id == "APIC":
            encoding = payload[0]
            mime, rest = split_terminated(0, payload[1:])
            picture_type = rest[0]
            description, data = split_terminated(encoding, rest[1:])
            frames.append(
                (frame_id, Picture(mime.decode("latin-1"), picture_type, decode_text(encoding, description), data))
            )
        elif frame_id.startswith("T") and frame_id != "TXXX":
            frames.append((frame_id, decode_text(payload[0], payload[1:])))
        else:
            frames.append((frame_id, payload))
        pos += 10 + size
    return frames
