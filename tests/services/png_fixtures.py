#!/usr/bin/env python3
"""PNG files made by an encoder independent of the game (zlib only), and a decoder to check the
game's own PNG writer.  Pixel values follow the formulas in img_png_test.cpp.

  png_fixtures.py make DIR          writes the fixture files into DIR
  png_fixtures.py check FILE KIND   decodes FILE and exits 0 when it holds the KIND picture
"""
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(w, h, bit_depth, colour_type, rows, before=(), after=(), interlace=0):
    """rows: list of raw scanline bytes (no filter byte); before/after: extra chunks around IDAT."""
    ihdr = struct.pack(">IIBBBBB", w, h, bit_depth, colour_type, 0, 0, interlace)
    raw = b"".join(b"\x00" + r for r in rows)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    for c in before:
        out += c
    out += chunk(b"IDAT", zlib.compress(raw, 9))
    for c in after:
        out += c
    return out + chunk(b"IEND", b"")


def adam7(w, h, pixel_bytes):
    """IDAT payload of an Adam7-interlaced 8-bit picture; pixel_bytes(x, y) gives one pixel."""
    raw = b""
    for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                           (0, 1, 1, 2)):
        xs, ys = range(x0, w, dx), range(y0, h, dy)
        if len(xs) and len(ys):
            raw += b"".join(b"\x00" + b"".join(pixel_bytes(x, y) for x in xs) for y in ys)
    return raw


def text(keyword, value):
    return chunk(b"tEXt", keyword + b"\x00" + value)


def ztext(keyword, value):
    return chunk(b"zTXt", keyword + b"\x00\x00" + zlib.compress(value))


# Formulas shared with the C++ side.
def chan(x, y, c):
    return (x * 37 + y * 11 + c * 67) & 255


def alpha(x, y):
    return (x * 5 + y * 29 + 3) & 255


def grey(x, y):
    return (x * 13 + y * 7) & 255


def grey16(x, y):
    return (x * 4099 + y * 257 + 1) & 0xFFFF


def pack_bits(values, bits):
    out, acc, n = bytearray(), 0, 0
    for v in values:
        acc = (acc << bits) | v
        n += bits
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def make(folder):
    W, H = 9, 7
    files = {}
    files["rgb8.png"] = png(W, H, 8, 2, [bytes(chan(x, y, c) for x in range(W) for c in range(3)) for y in range(H)])
    files["rgba8.png"] = png(W, H, 8, 6, [bytes(v for x in range(W) for v in
                                                (chan(x, y, 0), chan(x, y, 1), chan(x, y, 2), alpha(x, y)))
                                          for y in range(H)])
    ihdr = struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 1)
    files["rgb8_adam7.png"] = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
                               + chunk(b"IDAT", zlib.compress(adam7(W, H, lambda x, y: bytes(chan(x, y, c) for c in range(3)))))
                               + chunk(b"IEND", b""))
    files["grey8.png"] = png(W, H, 8, 0, [bytes(grey(x, y) for x in range(W)) for y in range(H)])
    files["grey1.png"] = png(W, H, 1, 0, [pack_bits([(x + y) & 1 for x in range(W)], 1) for y in range(H)])
    files["greyalpha8.png"] = png(W, H, 8, 4, [bytes(v for x in range(W) for v in (grey(x, y), alpha(x, y)))
                                               for y in range(H)])
    palette = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (10, 20, 30)]
    files["palette2_trns.png"] = png(W, H, 2, 3, [pack_bits([(x + y) % 4 for x in range(W)], 2) for y in range(H)],
                                     before=[chunk(b"PLTE", bytes(v for p in palette for v in p)),
                                             chunk(b"tRNS", bytes([0, 128, 255]))])
    # Grey palette with transparency: the 16-bit reader must drop the alpha the tRNS chunk expands to.
    grey_palette = [0, 60, 200, 255]
    files["greyish_palette_trns.png"] = png(W, H, 2, 3,
                                            [pack_bits([(x + y) % 4 for x in range(W)], 2) for y in range(H)],
                                            before=[chunk(b"PLTE", bytes(v for g in grey_palette for v in (g, g, g))),
                                                    chunk(b"tRNS", bytes([0, 128, 255]))])
    files["rgba16.png"] = png(W, H, 16, 6, [b"".join(struct.pack(">HHHH", chan(x, y, 0) * 256 + x,
                                                                 chan(x, y, 1) * 256 + y, chan(x, y, 2) * 256 + 255,
                                                                 alpha(x, y) * 256 + 7)
                                                     for x in range(W)) for y in range(H)])
    files["grey16.png"] = png(W, H, 16, 0, [b"".join(struct.pack(">H", grey16(x, y)) for x in range(W))
                                            for y in range(H)])
    # RGBA with R = G = B: the 16-bit reader turns it grey without weighting.
    files["greyish_rgba8.png"] = png(W, H, 8, 6, [bytes(v for x in range(W) for v in
                                                        (grey(x, y), grey(x, y), grey(x, y), 99))
                                                  for y in range(H)])

    # Mip tags. A 4 x 4 RGBA block picture: alphas 255, 0 in each 2 x 2 block row.
    def tag_rows():
        return [bytes(v for x in range(4) for v in (200, 100, 50, 255 if (x + y) % 2 == 0 else 0)) for y in range(4)]
    files["tag_second_text.png"] = png(4, 4, 8, 6, tag_rows(),
                                       before=[text(b"Comment", b"nothing here"),
                                               text(b"Comment", b"author notes [mip_max_alpha] end")])
    files["tag_after_idat.png"] = png(4, 4, 8, 6, tag_rows(), after=[ztext(b"Comment", b"[mip_max_alpha]")])
    files["tag_none.png"] = png(4, 4, 8, 6, tag_rows(), before=[text(b"Comment", b"[mip_max_alph]")])

    # Hand-made mip levels: R = x, G = y, B = 7 over the stored picture.
    def pos_rows(w, h):
        return [bytes(v for x in range(w) for v in (x, y, 7)) for y in range(h)]
    files["custom_64x96.png"] = png(64, 96, 8, 2, pos_rows(64, 96), before=[text(b"Comment", b"x [mip_custom] y")])
    files["custom_64x100.png"] = png(64, 100, 8, 2, pos_rows(64, 100), after=[text(b"Comment", b"[mip_custom]")])
    files["custom_1x96.png"] = png(1, 96, 8, 2, pos_rows(1, 96), before=[text(b"Comment", b"[mip_custom]")])
    files["custom_max_8x12.png"] = png(8, 12, 8, 6, [bytes(v for x in range(8) for v in (x, y, 0, 255))
                                                      for y in range(12)],
                                       before=[text(b"Comment", b"[mip_custom][mip_max_alpha]")])

    # Damaged files.
    good = files["rgb8.png"]
    files["truncated.png"] = good[: len(good) - 30]
    files["no_iend.png"] = good[: len(good) - 12]
    files["width0.png"] = png(0, 4, 8, 2, [b"" for _ in range(4)])
    files["wide.png"] = png(16385, 1, 8, 0, [bytes(16385)])
    files["huge_header.png"] = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 100000, 100000, 8, 6, 0, 0, 0))
                                + chunk(b"IEND", b""))
    bad_crc = bytearray(good)
    bad_crc[8 + 8 + 4] ^= 1  # a byte of IHDR's width
    files["bad_crc.png"] = bytes(bad_crc)
    files["short.png"] = good[:5]
    files["z7.png"] = b"Z7\n2 1\n" + bytes([1, 2, 3, 4, 5, 5, 5, 5])
    files["z6.png"] = b"Z6\n1 2\n" + bytes([9, 8, 7, 1, 1, 1])
    for name, data in files.items():
        with open(folder + "/" + name, "wb") as f:
            f.write(data)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "signature"
    pos, idat, ihdr = 8, b"", None
    while pos < len(data):
        (n,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        (crc,) = struct.unpack(">I", data[pos + 8 + n:pos + 12 + n])
        assert crc == zlib.crc32(kind + body) & 0xFFFFFFFF, "crc"
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    w, h, bits, ctype, _, _, interlace = ihdr
    assert interlace == 0
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[ctype]
    bpp = channels * bits // 8
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(h):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for k in range(stride):
            a = line[k - bpp] if k >= bpp else 0
            b, c = prev[k], prev[k - bpp] if k >= bpp else 0
            line[k] = (line[k] + [0, a, b, (a + b) // 2, paeth(a, b, c)][f]) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, bits, ctype, rows


def check(path, kind):
    w, h, bits, ctype, rows = decode(path)
    if kind == "grey16":
        assert (bits, ctype) == (16, 0), (bits, ctype)
        for y in range(h):
            for x in range(w):
                (v,) = struct.unpack(">H", rows[y][2 * x:2 * x + 2])
                assert v == grey16(x, y), (x, y, v)
    elif kind == "rgb8":  # the upright picture, top row first
        assert (bits, ctype) == (8, 2), (bits, ctype)
        for y in range(h):
            assert rows[y] == bytes(chan(x, y, c) for x in range(w) for c in range(3)), y
    else:
        raise SystemExit("unknown kind " + kind)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        check(sys.argv[2], sys.argv[3])
