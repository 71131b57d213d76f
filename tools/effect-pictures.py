#!/usr/bin/env python3
"""Makes the pictures of the stamp effects shown in the help and the README, with
markwell-batch itself: the first-run sample photo and stamp, one effect at a time.
Usage: tools/effect-pictures.py BUILD_DIR"""
import os
import struct
import subprocess
import sys
import tempfile

build = sys.argv[1]
top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
samples = os.path.join(build, "bin", "samples")
photo = os.path.join(samples, "meadow.jpg")


def text(value):
    data = value.encode("utf-8")
    return struct.pack("<i", len(data)) + data


def config(path, outdir, effects, stamp_text=None, corner=(1, 1), offsets=("16", "16")):
    """A configuration: the sample stamp (or a text) at a corner, PNG results in OUTDIR."""
    picture = stamp_text is None
    fields = [
        b"ORBISCNF", struct.pack("<i", 0 if picture else 1),
        text(os.path.join(samples, "stamp.png")), text(stamp_text or ""), text("DejaVu Sans"),
        struct.pack("<iI", 28, 0x2060E0), bytes([1, 0, 0, 0]),
        struct.pack("<i", 0), text(offsets[0]), text(offsets[1]),
        struct.pack("<ii", *corner), struct.pack("<ii", 9, 9),
        bytes([0, 1]), text(outdir), bytes([1, 0, 0]),
        struct.pack("<iii", 0, 5, 80), text(""),
        text(""), b"MWEX", b"EFCT", struct.pack("<i", len(effects)), effects,
    ]
    with open(path, "wb") as out:
        out.write(b"".join(fields))


def effects(scale=0, percent=20, opacity=100, rotation=0.0, tiled=False, spacing=50, staggered=False,
            outline=False, outline_colour=0xFFFFFF, outline_width=2,
            shadow=False, shadow_colour=0x000000, shadow_offset=(3, 3), softness=3):
    return b"".join([
        struct.pack("<iii", scale, percent, opacity), struct.pack("<d", rotation),
        bytes([tiled]), struct.pack("<i", spacing), bytes([staggered]),
        bytes([outline]), struct.pack("<Ii", outline_colour, outline_width),
        bytes([shadow]), struct.pack("<Iiii", shadow_colour, shadow_offset[0], shadow_offset[1], softness),
    ])


pictures = {
    "effects-scaled": (effects(scale=1, percent=45), None),
    "effects-opacity": (effects(opacity=50), None),
    "effects-rotated": (effects(rotation=-20.0), None),
    "effects-tiled": (effects(tiled=True, spacing=60, staggered=True, opacity=70, rotation=-25.0), None),
    "effects-text": (effects(outline=True, outline_width=3, shadow=True, shadow_offset=(4, 4), softness=4),
                     "© Markwell {year}"),
}
with tempfile.TemporaryDirectory() as work:
    for name, (chosen, stamp_text) in pictures.items():
        settings = os.path.join(work, name + ".config")
        config(settings, work, chosen, stamp_text)
        subprocess.run([os.path.join(build, "bin", "markwell-batch"), "--config", settings, photo], check=True,
                       stdout=subprocess.DEVNULL)
        result = os.path.join(work, "stamped_meadow.png")
        subprocess.run(["convert", result, "-resize", "400x", "-strip", os.path.join(top, "help", name + ".png")],
                       check=True)
        os.remove(result)
