"""Pictures the stand-in's image hosts serve, generated here byte by byte.

Every address gets its own small picture, the same on every call: its format (PNG, JPEG,
GIF, WebP, SVG or BMP) and colour follow from a hash of host and path, never from the
`wx_fmt` or `data-type` the page names (the real servers' answers do not follow those
either). Each one is a valid file a browser decodes (naturalWidth > 0).

    picture("mmbiz.qpic.cn", "/mmbiz_jpg/Abc/640")  -> (content_type, bytes)
    PLACEHOLDER                                     -> the "not to be quoted" picture
    path_fault("/fault_500/x/640")                  -> "500", "cut", "stall", "html", "404" or None

A path segment `fault_<name>` picks a fault for that picture on every request; `big_<n>` pads
it with n MB (1 to 64).
"""

import hashlib
import struct
import zlib

IMAGE_HOSTS = ("mmbiz.qpic.cn", "mmbiz.qlogo.cn", "wx.qlogo.cn")
FORMATS = ("png", "jpg", "gif", "webp", "svg", "bmp")
CONTENT_TYPES = {"png": "image/png", "jpg": "image/jpeg", "gif": "image/gif", "webp": "image/webp",
                 "svg": "image/svg+xml", "bmp": "image/bmp"}
PATH_FAULTS = ("500", "cut", "stall", "html", "404")


def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = b"\x00" + bytes(rgb) * width  # filter type 0, then RGB pixels
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def gif(rgb):
    """A 1x1 GIF89a: a two-colour table, one image of LZW codes clear, 0, end."""
    return (b"GIF89a" + struct.pack("<HHBBB", 1, 1, 0x80, 0, 0) + bytes(rgb) + b"\x00\x00\x00"
            + b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00" + b"\x3b")


def bmp(width, height, rgb):
    """An uncompressed 24-bit BMP, rows bottom-up, each padded to four bytes."""
    row = bytes((rgb[2], rgb[1], rgb[0])) * width
    row += b"\x00" * (-len(row) % 4)
    pixels = row * height
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 14 + len(header)) + header + pixels


def jpeg(gray):
    """An 8x8 grey baseline JPEG: one block whose only coefficient is DC, coded with
    Huffman tables of a single code each."""
    dc = 8 * (gray - 128)  # the DC coefficient of an even block, all quantisers 1
    size = abs(dc).bit_length()
    bits = dc if dc >= 0 else dc + (1 << size) - 1
    # Scan data: DC category code "0", the DC bits, the EOB code "0"; pad with ones.
    stream = "0" + (format(bits, "0%db" % size) if size else "") + "0"
    stream += "1" * (-len(stream) % 8)
    data = bytes(int(stream[i:i + 8], 2) for i in range(0, len(stream), 8))
    data = data.replace(b"\xff", b"\xff\x00")

    def segment(marker, payload):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(payload) + 2) + payload
    counts_one_code = bytes([1] + [0] * 15)  # one code of length 1
    return (b"\xff\xd8"
            + segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
            + segment(0xDB, b"\x00" + b"\x01" * 64)
            + segment(0xC0, b"\x08" + struct.pack(">HH", 8, 8) + b"\x01\x01\x11\x00")
            + segment(0xC4, b"\x00" + counts_one_code + bytes([size]))
            + segment(0xC4, b"\x10" + counts_one_code + b"\x00")
            + segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")
            + data + b"\xff\xd9")


def webp(rgb):
    """A 1x1 lossless WebP (VP8L): no transforms, five single-symbol prefix codes, so the
    one pixel takes no bits at all."""
    bits = []

    def put(value, count):
        bits.extend((value >> i) & 1 for i in range(count))
    put(0, 14)  # width - 1
    put(0, 14)  # height - 1
    put(0, 1)   # no alpha
    put(0, 3)   # version
    put(0, 1)   # no transform
    put(0, 1)   # no colour cache
    put(0, 1)   # no meta prefix codes
    for symbol in (rgb[1], rgb[0], rgb[2], 255, 0):  # green, red, blue, alpha, distance
        put(1, 1)  # simple code
        put(0, 1)  # one symbol
        put(1, 1)  # of eight bits
        put(symbol, 8)
    bits.extend([0] * (-len(bits) % 8))
    data = b"\x2f" + bytes(sum(bits[i + j] << j for j in range(8)) for i in range(0, len(bits), 8))
    chunk = b"VP8L" + struct.pack("<I", len(data)) + data + b"\x00" * (len(data) % 2)
    return b"RIFF" + struct.pack("<I", 4 + len(chunk)) + b"WEBP" + chunk


def svg(width, height, rgb):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="%d" '
            'height="%d" viewBox="0 0 %d %d"><rect width="%d" height="%d" fill="#%02x%02x%02x"/></svg>\n'
            % (width, height, width, height, width, height, *rgb)).encode()


def _digest(host, path):
    return hashlib.sha256(("%s%s" % (host, path)).encode()).digest()


def picture_format(host, path):
    return FORMATS[_digest(host, path)[0] % len(FORMATS)]


def picture(host, path):
    """(Content-Type, bytes) of the picture at host + path (the query plays no part)."""
    d = _digest(host, path)
    fmt = FORMATS[d[0] % len(FORMATS)]
    rgb = (d[1], d[2], d[3])
    width, height = 2 + d[4] % 5, 2 + d[5] % 4
    body = {"png": lambda: png(width, height, rgb), "jpg": lambda: jpeg(rgb[0]), "gif": lambda: gif(rgb),
            "webp": lambda: webp(rgb), "svg": lambda: svg(width, height, rgb),
            "bmp": lambda: bmp(width, height, rgb)}[fmt]()
    # Now and then the server names no type: the program must go by the bytes.
    ctype = "application/octet-stream" if d[6] % 4 == 0 else CONTENT_TYPES[fmt]
    # A path segment big_<n> (n from 1 to 64): the picture padded to n MB more, a large photo's size.
    for segment in path.split("/"):
        if segment.startswith("big_") and segment[4:].isdigit() and 1 <= int(segment[4:]) <= 64:
            body += b"\0" * (int(segment[4:]) << 20)
    return ctype, body


# What the image servers answer a foreign Referer with: a picture of its own size.
PLACEHOLDER = png(9, 9, (200, 200, 200))

NOT_AN_IMAGE = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>错误</title></head>"
                "<body><p>此图片来自微信公众平台，未经允许不可引用</p></body></html>").encode()


def path_fault(path):
    """The fault a `fault_<name>` segment of the path asks for, or None."""
    for segment in path.split("/"):
        if segment.startswith("fault_") and segment[6:] in PATH_FAULTS:
            return segment[6:]
    return None
