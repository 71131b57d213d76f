#!/usr/bin/env python3
"""Writes a Markwell configuration for the benchmark: the stamp at the bottom right
with a 20-pixel margin, JPEG quality 80 (or, with "as-source", the JPEG quality that
keeps the source's compression), results in OUTDIR, existing results replaced.
Usage: write-config.py CONFIG STAMP OUTDIR [as-source]"""
import struct
import sys

config, stamp, outdir = sys.argv[1:4]
options = set(sys.argv[4:])
as_source = "as-source" in options


def text(value):
    data = value.encode("utf-8")
    return struct.pack("<i", len(data)) + data


fields = [
    b"ORBISCNF",
    struct.pack("<i", 0),                 # picture stamp
    text(stamp), text(""), text("DejaVu Sans"),
    struct.pack("<iI", 20, 0), bytes([0, 0, 0, 0]),
    struct.pack("<i", 0),                 # absolute position
    text("20"), text("20"),
    struct.pack("<ii", 1, 1),             # from the right, from the bottom
    struct.pack("<ii", 9, 9),             # marker (unused)
    bytes([0, 1]), text(outdir),          # custom folder
    bytes([1, 0, 0]),                     # overwrite
    struct.pack("<iii", 0, 1, 80),        # page, JPEG, quality 80
    text(""),
]

def record(tag, payload):
    return tag + struct.pack("<i", len(payload)) + payload


records = b""
if as_source:
    records += record(b"JQSR", b"\x01")
if options & {"scaled", "tiled", "turned"}:
    turned = "turned" in options
    records += record(b"EFCT", b"".join([
        struct.pack("<iii", 1 if "scaled" in options else 0, 20, 60 if turned else 100),
        struct.pack("<d", 30.0 if turned else 0.0),
        bytes([1 if "tiled" in options else 0]), struct.pack("<i", 50), bytes([1]),
        bytes([0]), struct.pack("<Ii", 0xFFFFFF, 2),
        bytes([0]), struct.pack("<Iiii", 0, 3, 3, 3),
    ]))
if records:
    # An empty configuration name, then the trailer of newer settings.
    fields += [text(""), b"MWEX", records]
with open(config, "wb") as out:
    out.write(b"".join(fields))
