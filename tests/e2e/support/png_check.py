"""Checks a PNG the render command wrote: python3 png_check.py FILE WIDTH HEIGHT

Reads it with the standard library alone (chunks, CRCs, zlib, row filters)
and prints the share of its pixels that show a lit model: the render
command's clay colour, warm (red well above blue) and bright. Exits 1 with
one line when the file is not an 8-bit RGB PNG of that size."""
import struct
import sys
import zlib


def fail(why):
    print("not a good PNG: " + why)
    sys.exit(1)


def chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("no PNG signature")
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc, = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            fail("bad CRC in " + kind.decode("latin-1"))
        yield kind, body
        at += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def rows(raw, width, height):
    stride = width * 3
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = previous[i]
            c = previous[i - 3] if i >= 3 else 0
            line[i] = (line[i] + [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]) & 255
        yield line
        previous = line


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    data = open(path, "rb").read()
    parts = list(chunks(data))
    if parts[0][0] != b"IHDR" or parts[-1][0] != b"IEND":
        fail("IHDR or IEND missing")
    w, h, depth, colour = struct.unpack(">IIBB", parts[0][1][:10])
    if (w, h, depth, colour) != (width, height, 8, 2):
        fail("%dx%d depth %d colour type %d" % (w, h, depth, colour))
    raw = zlib.decompress(b"".join(body for kind, body in parts if kind == b"IDAT"))
    if len(raw) != height * (width * 3 + 1):
        fail("pixel data of the wrong length")
    lit = 0
    for line in rows(raw, width, height):
        for x in range(0, width * 3, 3):
            r, b = line[x], line[x + 2]
            lit += r > 150 and r - b > 25
    print("%.4f" % (lit / (width * height)))


main()
