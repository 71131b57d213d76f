#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target: a few tiny files, valid and broken.

Run once after changing a format; the files are checked in, so a build never needs it.
    tests/fuzz/make_seeds.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# Configuration files: the magic, then little-endian fields; strings are a byte length
# and UTF-8 bytes.
def i32(v):
    return struct.pack("<i", v)


def string(text):
    data = text.encode("utf-8")
    return i32(len(data)) + data


def flag(v):
    return b"\1" if v else b"\0"


def config(mark_type=0, image="/photos/stamp.png", text="Markwell", face="DejaVu Sans", size=20,
           color=0x00FFFFFF, fonts=(0, 0, 0, 0), position=0, x="20", y="20", x_from=0, y_from=0,
           left=100, top=100, dest=(1, 0), folder="./", exists=(0, 0, 1), page=0x4D570100,
           fmt=0, quality=90, language="languages/english.ini"):
    return (b"ORBISCNF" + i32(mark_type) + string(image) + string(text) + string(face) + i32(size)
            + i32(color) + b"".join(flag(f) for f in fonts) + i32(position) + string(x) + string(y)
            + i32(x_from) + i32(y_from) + i32(left) + i32(top) + b"".join(flag(f) for f in dest)
            + string(folder) + b"".join(flag(f) for f in exists) + i32(page) + i32(fmt) + i32(quality)
            + string(language))


valid = config()
write("fuzz_config", "valid", valid)
write("fuzz_config", "text-stamp-unicode", config(mark_type=1, text="Grüße 終了 \U0001F600", fonts=(1, 1, 1, 1),
                                                  dest=(0, 1), folder="/tmp/out\n", exists=(0, 1, 0)))
write("fuzz_config", "codes-out-of-range", config(mark_type=-7, position=99, x_from=-1, y_from=1 << 30,
                                                  fmt=12345, quality=-5, page=1))
write("fuzz_config", "every-flag-set", config(dest=(1, 1), exists=(1, 1, 1), page=-1))
write("fuzz_config", "bytes-not-utf8", config(text="a") .replace(b"\1\0\0\0a", b"\3\0\0\0\xff\xfe\xc0"))
write("fuzz_config", "cut-short", valid[:40])
write("fuzz_config", "cut-at-last-string", valid[: len(valid) - len(string("languages/english.ini"))])
write("fuzz_config", "negative-length", b"ORBISCNF" + i32(0) + i32(-1) + b"xyz")
write("fuzz_config", "huge-length", b"ORBISCNF" + i32(0) + i32(0x7FFFFFFF) + b"xyz")
write("fuzz_config", "wrong-magic", b"ORBISCNX" + valid[8:])
write("fuzz_config", "trailing-bytes", valid + b"\0" * 16)
write("fuzz_config", "configuration-name", valid + string("Holiday"))
write("fuzz_config", "configuration-name-cut", valid + i32(40) + b"Holi")

# Language files.
write("fuzz_language", "small", b"\xef\xbb\xbf[language]\r\nid=English\r\n[general]\r\nExit=&Quit\r\n"
      b"FileExists=\"%s\" exists ; overwrite?\r\n")
write("fuzz_language", "repeats", b"[general]\nExit=first\nEXIT=second\n[other]\nA=1\n[General]\nExit=late\n")
write("fuzz_language", "quotes", b"[general]\nA=\"\"\nB='x'\nC=\"\nD='a\"\nE=say \"hi\"\n")
write("fuzz_language", "line-ends", b"[general]\rA=1\r\r\nB=2\n\rC=3")
write("fuzz_language", "not-utf8", b"[gen\xffral]\nK\xc0y=v\xfe\n[general]\n=novalue\n\x00=nul\n")
write("fuzz_language", "case-folding", "[GÉNÉRAL]\nSchließen=1\nΣ=sigma\nς=final\n\U00010400=deseret\n"
      "\U00010428=small\n".encode("utf-8"))
write("fuzz_language", "odd-lines", b"no section=1\n[\n[]\n]x[\n[ general ] trailing\n ; c=1\nkey\n  = v\n")

# Image headers.
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(b"\0" + b"\xff\0\0" * 2 + b"\0" + b"\0\xff\0" * 2)) + chunk(b"IEND", b""))
write("fuzz_probe", "png", png)
write("fuzz_probe", "png-cut", png[:20])
write("fuzz_probe", "png-bad-crc", png[:29] + b"\0\0\0\0" + png[33:])

jpeg = (b"\xff\xd8" + b"\xff\xe0" + struct.pack(">H", 16) + b"JFIF\0\1\1\0\0\1\0\1\0\0"
        + b"\xff\xdb" + struct.pack(">H", 67) + b"\0" + bytes([1] * 64)
        + b"\xff\xc0" + struct.pack(">HBHHB", 17, 8, 3, 4, 3) + b"\1\x22\0\2\x11\0\3\x11\0"
        + b"\xff\xda" + struct.pack(">HB", 12, 3) + b"\1\0\2\0\3\0\0\x3f\0" + b"\0\0" + b"\xff\xd9")
write("fuzz_probe", "jpeg", jpeg)
write("fuzz_probe", "jpeg-cut", jpeg[:30])
write("fuzz_probe", "jpeg-progressive", jpeg.replace(b"\xff\xc0", b"\xff\xc2"))

bmp_pixels = b"\0\0\xff\0\xff\0\0\0" * 2
bmp = (b"BM" + struct.pack("<IHHI", 54 + len(bmp_pixels), 0, 0, 54)
       + struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, len(bmp_pixels), 2835, 2835, 0, 0) + bmp_pixels)
write("fuzz_probe", "bmp", bmp)
write("fuzz_probe", "bmp-cut", bmp[:30])
write("fuzz_probe", "bmp-pixels-short", bmp[:60])
write("fuzz_probe", "bmp-top-down", bmp[:22] + struct.pack("<i", -2) + bmp[26:])

tga = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 2, 2, 24, 0) + b"\xff\0\0" * 4
write("fuzz_probe", "tga", tga)
write("fuzz_probe", "tga-pixels-short", tga[:24])
write("fuzz_probe", "tga-rle", tga[:2] + b"\x0a" + tga[3:18] + b"\x83\xff\0\0")

def tiff(endian):
    e = "<" if endian == b"II" else ">"
    entries = [(256, 3, 1, 2), (257, 3, 1, 2), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 4, 1, 8 + 2 + 12 * 9 + 4), (277, 3, 1, 1), (278, 3, 1, 2), (279, 4, 1, 4)]
    ifd = struct.pack(e + "H", len(entries))
    for tag, kind, count, value in entries:
        packed = struct.pack(e + "H", value) + b"\0\0" if kind == 3 else struct.pack(e + "I", value)
        ifd += struct.pack(e + "HHI", tag, kind, count) + packed
    return endian + struct.pack(e + "HI", 42, 8) + ifd + struct.pack(e + "I", 0) + b"\x10\x20\x30\x40"


write("fuzz_probe", "tiff-little", tiff(b"II"))
write("fuzz_probe", "tiff-big", tiff(b"MM"))
write("fuzz_probe", "tiff-cut", tiff(b"II")[:12])
write("fuzz_probe", "tiff-ifd-loop", b"II*\0\x08\0\0\0\1\0" + struct.pack("<HHII", 256, 3, 1, 2) + struct.pack("<I", 8))

psd = (b"8BPS" + struct.pack(">H", 1) + b"\0" * 6 + struct.pack(">HIIHH", 3, 2, 2, 8, 3)
       + struct.pack(">III", 0, 0, 0) + struct.pack(">H", 0) + b"\x80" * 12)
write("fuzz_probe", "psd", psd)
write("fuzz_probe", "psd-cut", psd[:14])

gif = (b"GIF89a\1\0\1\0\x80\0\0\xff\xff\xff\0\0\0!\xf9\4\1\0\0\0\0,\0\0\0\0\1\0\1\0\0\2\2D\1\0;")
write("fuzz_probe", "gif", gif)
write("fuzz_probe", "gif-cut", gif[:8])

# WebP: a RIFF container whose first chunk holds the size.
def riff(chunks):
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WEBP" + chunks


lossless = b"VP8L" + struct.pack("<I", 5) + b"\x2f" + struct.pack("<I", (1 << 14) | 1) + b"\0"
write("fuzz_probe", "webp-lossless", riff(lossless))
write("fuzz_probe", "webp-lossy", riff(b"VP8 " + struct.pack("<I", 10) + b"\0\0\0\x9d\x01\x2a\x02\0\x02\0"))
write("fuzz_probe", "webp-extended", riff(b"VP8X" + struct.pack("<I", 10) + b"\x10\0\0\0\1\0\0\1\0\0" + lossless))
write("fuzz_probe", "webp-cut", riff(lossless)[:22])


# HEIF and AVIF: ISO media boxes; the primary item's "ispe" property holds the size.
def box(kind, content):
    return struct.pack(">I", 8 + len(content)) + kind + content


def heif(brand):
    ispe = box(b"ispe", struct.pack(">III", 0, 2, 2))
    ipma = box(b"ipma", struct.pack(">IIHBB", 0, 1, 1, 1, 0x81))
    meta = box(b"meta", b"\0\0\0\0" + box(b"pitm", struct.pack(">IH", 0, 1)) + box(b"iprp", box(b"ipco", ispe) + ipma))
    return box(b"ftyp", brand + b"\0\0\0\0mif1") + meta


write("fuzz_probe", "heic", heif(b"heic"))
write("fuzz_probe", "avif", heif(b"avif"))
write("fuzz_probe", "heic-cut", heif(b"heic")[:50])

# JPEG XL: a bare codestream (signature, then the size header: 8 high, 12 wide at 3:2) and the
# same in a container's "jxlc" box.
codestream = b"\xff\x0a\x01\x01" + b"\0" * 8
write("fuzz_probe", "jxl", codestream)
write("fuzz_probe", "jxl-container", b"\0\0\0\x0cJXL \r\n\x87\n" + box(b"ftyp", b"jxl \0\0\0\0jxl ") + box(b"jxlc", codestream))
write("fuzz_probe", "jxl-cut", codestream[:3])

write("fuzz_probe", "text", b"not an image at all\n")
