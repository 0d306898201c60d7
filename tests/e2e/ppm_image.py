"""8-bit RGB pictures read from PPM (P6), with crops, pixel checks and PNG output.

Only the Python standard library is used, so the end-to-end tests need no
imaging package beyond the screenshot tool itself.
"""

import struct
import zlib

WHITE = (255, 255, 255)


class Image:
    """Rows of packed RGB bytes, origin at the top-left."""

    def __init__(self, width, height, data):
        if len(data) != width * height * 3:
            raise ValueError("picture data does not match its size")
        self.width = width
        self.height = height
        self.data = bytes(data)

    @staticmethod
    def from_ppm(blob):
        fields = []
        pos = 0
        # Header: magic, width, height, maxval, separated by whitespace and
        # comments, then exactly one whitespace byte before the pixels.
        while len(fields) < 4:
            while blob[pos:pos + 1].isspace():
                pos += 1
            if blob[pos:pos + 1] == b"#":
                pos = blob.index(b"\n", pos) + 1
                continue
            start = pos
            while not blob[pos:pos + 1].isspace():
                pos += 1
            fields.append(blob[start:pos])
        pos += 1
        if fields[0] != b"P6":
            raise ValueError("not a binary PPM picture")
        width, height, maxval = (int(f) for f in fields[1:])
        if maxval != 255:
            raise ValueError(f"PPM with maxval {maxval}; take it with -depth 8")
        return Image(width, height, blob[pos:pos + width * height * 3])

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel ({x}, {y}) outside {self.width}x{self.height}")
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, left, top, width, height):
        if left < 0 or top < 0 or left + width > self.width or top + height > self.height:
            raise IndexError(f"crop {width}x{height}+{left}+{top} outside "
                             f"{self.width}x{self.height}")
        rows = []
        for y in range(top, top + height):
            start = (y * self.width + left) * 3
            rows.append(self.data[start:start + width * 3])
        return Image(width, height, b"".join(rows))

    def count(self, predicate, left=0, top=0, width=None, height=None):
        """Number of pixels in the rectangle for which predicate(rgb) holds."""
        width = self.width - left if width is None else width
        height = self.height - top if height is None else height
        n = 0
        for y in range(top, top + height):
            for x in range(left, left + width):
                if predicate(self.pixel(x, y)):
                    n += 1
        return n

    def to_png(self):
        raw = b"".join(b"\x00" + self.data[y * self.width * 3:(y + 1) * self.width * 3]
                       for y in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

    def save_png(self, path):
        with open(path, "wb") as f:
            f.write(self.to_png())


def close_to(actual, expected, tolerance):
    return all(abs(a - e) <= tolerance for a, e in zip(actual, expected))


def mismatches(image, expectations):
    """expectations: list of (x, y, rgb, tolerance, what). Gives the failing ones
    as readable lines; an empty list means every pixel is as expected."""
    bad = []
    for x, y, rgb, tolerance, what in expectations:
        try:
            got = image.pixel(x, y)
        except IndexError as e:
            bad.append(f"{what}: {e}")
            continue
        if not close_to(got, rgb, tolerance):
            bad.append(f"{what}: pixel ({x}, {y}) is RGB{got}, expected RGB{tuple(rgb)}"
                       + (f" within {tolerance}" if tolerance else ""))
    return bad


def png_size(blob):
    """Width and height from a PNG file's header, or None for another format."""
    if blob[:8] != b"\x89PNG\r\n\x1a\n" or blob[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", blob[16:24])
