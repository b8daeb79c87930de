"""Writes src/os/windows/tolvane.ico: Tolvane's icon (a page with a folded
corner and a comment mark), drawn here so that the repository holds how it
is made. Run: python3 scripts/windows/make-icon.py"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "src", "os", "windows", "tolvane.ico")

GREEN = (0x2E, 0x8B, 0x57, 0xFF)
PAGE = (0xFA, 0xFA, 0xF5, 0xFF)
FOLD = (0xC8, 0xD2, 0xC8, 0xFF)
INK = (0x3A, 0x3F, 0x44, 0xFF)
CLEAR = (0, 0, 0, 0)


def pixel(x, y, n):
    """The colour at (x, y) of an n x n icon, y from the top."""
    u, v = x / n, y / n
    # Rounded green square.
    r = 0.18
    cx = min(max(u, r), 1 - r)
    cy = min(max(v, r), 1 - r)
    if (u - cx) ** 2 + (v - cy) ** 2 > r * r:
        return CLEAR
    # The page, its top right corner folded.
    left, right, top, bottom = 0.24, 0.76, 0.14, 0.86
    if left <= u <= right and top <= v <= bottom:
        corner = 0.16
        if u > right - corner and v < top + corner:
            if (u - (right - corner)) > (v - top):
                return GREEN
            return FOLD
        # Lines of text, and a comment bubble below them.
        for line in (0.30, 0.40, 0.50):
            if line <= v <= line + 0.045 and left + 0.07 <= u <= right - 0.07:
                return INK
        if 0.62 <= v <= 0.74 and left + 0.07 <= u <= left + 0.36:
            return GREEN
        if 0.74 < v <= 0.79 and left + 0.10 <= u <= left + 0.16:
            return GREEN
        return PAGE
    return GREEN


def image(n):
    rows = []
    for y in range(n - 1, -1, -1):  # bottom-up
        rows.append(b"".join(bytes((b, g, r, a)) for r, g, b, a in (pixel(x + 0.5, y + 0.5, n) for x in range(n))))
    mask_row = ((n + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + b"\0" * (mask_row * n)


def main():
    sizes = [16, 32, 48]
    images = [image(n) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(OUT, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
