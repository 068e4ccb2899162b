#!/usr/bin/env python3
"""Writes the small seed corpus of each harness into the folders beside this
script. Deterministic: running it again gives the same files. The files
named by a hexadecimal hash beside them were found by fuzzing and kept for
the code they reach (scripts/fuzz.sh --merge)."""

import json
import os
import random
import struct

here = os.path.dirname(os.path.abspath(__file__))


def put(harness, name, data):
    folder = os.path.join(here, harness)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# The state block: 74 values in id order, uint32 for integer values, float64
# (normalized) for the others.
int_ids = {0, 48, 51, 52, 53, 54, 55, 56, 57, 58, 59, 62, 63, 67, 68, 69, 70, 71, 72}
defaults_int = {0: 0, 48: 0, 51: 11467559, 52: 14700349, 53: 3937273, 54: 2060287, 55: 0,
                56: 0, 57: 1, 58: 0, 59: 1, 62: 7, 63: 1, 67: 1, 68: 12, 69: 120, 70: 1000,
                71: 11, 72: 340}


def state(floats=lambda i: 0.5, ints=lambda i: defaults_int[i]):
    out = b""
    for i in range(74):
        out += struct.pack("<I", ints(i) & 0xFFFFFFFF) if i in int_ids else struct.pack("<d", floats(i))
    return out


default = state()
put("state", "middle", default)
put("state", "serial-no-compressor",
    state(ints=lambda i: {48: 1, 59: 0, 68: 16}.get(i, defaults_int[i]), floats=lambda i: 1.0 if i < 25 else 0.0))
put("state", "all-max", state(floats=lambda i: 1.0, ints=lambda i: 0xFFFFFFFF))
put("state", "not-numbers", state(floats=lambda i: float("nan") if i % 2 else float("inf")))
put("state", "short", default[:515])

put("preset", "bare-state", default)
class_id = b"10435C85B1B54FD9ACE981C7E46B02FF"
header_size = 4 + 4 + 32 + 8
chunk_list = b"List" + struct.pack("<i", 1) + b"Comp" + struct.pack("<qq", header_size, len(default))
put("preset", "preset", b"VST3" + struct.pack("<i", 1) + class_id + struct.pack("<q", header_size + len(default))
    + default + chunk_list)
put("preset", "other-class", b"VST3" + struct.pack("<i", 1) + b"0" * 32 + struct.pack("<q", header_size)
    + b"List" + struct.pack("<i", 0))
put("preset", "truncated-header", b"VST3" + struct.pack("<i", 1) + class_id[:10])


def vlq(value):
    groups = [value & 0x7F]
    value >>= 7
    while value:
        groups.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(groups))


def smf(fmt, tracks, division=480):
    out = b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division)
    for events in tracks:
        body = b"".join(vlq(delta) + bytes(data) for delta, data in events) + b"\x00\xff\x2f\x00"
        out += b"MTrk" + struct.pack(">I", len(body)) + body
    return out


tempo = lambda us: [0xFF, 0x51, 3, (us >> 16) & 0xFF, (us >> 8) & 0xFF, us & 0xFF]
put("midifile", "notes", smf(0, [[(0, [0x90, 60, 100]), (240, [0x80, 60, 0]), (0, [0x90, 64, 90]),
                                  (240, [0x90, 64, 0])]]))
put("midifile", "tempo-map", smf(1, [[(0, tempo(500000)), (960, tempo(1000000))],
                                     [(0, [0x90, 48, 80]), (480, [0xB0, 7, 100]), (10, [0xE0, 0, 64]),
                                      (10, [0xD0, 30]), (100, [0x80, 48, 0])]]))
put("midifile", "running-status", smf(0, [[(0, [0x90, 60, 100]), (10, [62, 100]), (10, [60, 0]), (10, [62, 0]),
                                           (0, [0xF0, 2, 0x7E, 0xF7]), (0, [0xFF, 0x01, 2, 65, 66])]]))
put("midifile", "held-note", smf(0, [[(0, [0x91, 70, 127]), (9600, [0xFF, 0x7F, 0])]], division=0xE728))

put("style", "two-colours", json.dumps({"highlightMain": "#ff0000", "overlay": "#00000040"}))
put("style", "every-key", json.dumps({k: "#0a0b0c0d" for k in [
    "foreground", "foregroundButtonOn", "foregroundInactive", "background", "boxBackground", "border",
    "borderCheckbox", "borderLabel", "unfocused", "highlightMain", "highlightAccent", "highlightButton",
    "highlightWarning", "overlay", "overlayHighlight"]}))
put("style", "odd-fields", '{"border": "x-1 0xg", "background": "#gg0000", "unfocused": 12, "Border": "#ffffff"} []')
put("style", "array", '[{"border": "#123456"}]')
put("style", "colour", "#FF00ff80")

# The automation harness reads its bytes through FuzzedDataProvider, which
# takes choices from the end and numbers from the start: random bytes of a few
# lengths are as good a start as any.
rng = random.Random(11)
for length in (64, 300, 1500):
    put("automation", "random-%d" % length, bytes(rng.randrange(256) for _ in range(length)))
