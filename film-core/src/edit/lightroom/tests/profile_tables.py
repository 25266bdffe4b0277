"""Lightroom profile table texts made independently of the reader under test.

Prints one "name<TAB>text" line per table: the table's bytes are packed here
with struct, compressed with Python's zlib and written in base 85 with the
first digit of each group the least significant.
"""
import struct
import sys
import zlib

ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?`'|()[]{}@%$#"


def base85(data):
    out = []
    for i in range(0, len(data), 4):
        chunk = data[i:i + 4]
        value = int.from_bytes(chunk, "little")
        for _ in range(len(chunk) + 1 if len(chunk) < 4 else 5):
            out.append(ALPHABET[value % 85])
            value //= 85
    return "".join(out)


def text(table, declared=None):
    length = len(table) if declared is None else declared
    return base85(struct.pack("<I", length) + zlib.compress(table))


def look(version, hue, sat, val, entry, encoding=1, amounts=(0.0, 2.0), tail=False, n=None):
    count = hue * sat * val if n is None else n
    body = struct.pack("<5I", 0, version, hue, sat, val)
    body += b"".join(struct.pack("<3f", *entry(i)) for i in range(count))
    body += struct.pack("<I", encoding)
    if version == 2:
        body += struct.pack("<2d", *amounts)
    if tail:
        body += struct.pack("<I", 7)
    return body


def identity(i, size):
    return (i * 65535 + (size - 1) // 2) // (size - 1)


def rgb(dims, size, value, space=2, encoding=1, gamut=0, amounts=(0.0, 1.0), kind=1, version=1):
    """value(r, g, b) -> the wanted u16 triple; stored blue fastest."""
    body = struct.pack("<4I", kind, version, dims, size)
    if dims == 1:
        cells = [(i, i, i) for i in range(size)]
    else:
        cells = [(r, g, b) for r in range(size) for g in range(size) for b in range(size)]
    samples = []
    for r, g, b in cells:
        want = value(r, g, b)
        ident = (identity(r, size), identity(g, size), identity(b, size))
        samples.append(struct.pack("<3H", *[(w - k) % 65536 for w, k in zip(want, ident)]))
    body += b"".join(samples)
    body += struct.pack("<3I", space, encoding, gamut) + struct.pack("<2d", *amounts)
    return body


def main():
    same = lambda s: lambda r, g, b: (identity(r, s), identity(g, s), identity(b, s))
    invert = lambda s: lambda r, g, b: (65535 - identity(r, s), 65535 - identity(g, s), 65535 - identity(b, s))
    tables = {
        "look_identity": text(look(2, 6, 4, 3, lambda i: (0, 1, 1))),
        "look_hue30": text(look(2, 6, 4, 3, lambda i: (30, 1, 1))),
        "look_v1_desaturate": text(look(1, 1, 2, 1, lambda i: (0, 0, 1))),
        "look_tail": text(look(2, 1, 2, 1, lambda i: (0, 1, 1), tail=True)),
        "look_type": text(struct.pack("<2I", 1, 2) + bytes(40)),
        "look_version": text(struct.pack("<2I", 0, 3) + bytes(40)),
        "look_short": text(struct.pack("<3I", 0, 2, 4)),
        "look_size": text(look(2, 1, 1, 1, lambda i: (0, 1, 1))),
        "look_length": text(look(2, 2, 2, 1, lambda i: (0, 1, 1), n=3)),
        "look_values": text(look(2, 1, 2, 1, lambda i: (0, 11, 1))),
        "look_nan": text(look(2, 1, 2, 1, lambda i: (float("nan"), 1, 1))),
        "look_amounts": text(look(2, 1, 2, 1, lambda i: (0, 1, 1), amounts=(0.5, 0.9))),
        "rgb_identity": text(rgb(3, 5, same(5))),
        "rgb_invert": text(rgb(3, 2, invert(2), space=0, encoding=0)),
        "rgb_invert_extend": text(rgb(3, 2, invert(2), space=0, encoding=0, gamut=1, amounts=(0.0, 2.0))),
        "rgb_identity_extend": text(rgb(3, 2, same(2), space=0, encoding=0, gamut=1)),
        "rgb_1d_4096": text(rgb(1, 4096, same(4096))),
        "rgb_1d_1024": text(rgb(1, 1024, invert(1024), space=0, encoding=0)),
        "rgb_type": text(struct.pack("<4I", 0, 1, 3, 2) + bytes(80)),
        "rgb_dims": text(rgb(2, 2, same(2))),
        "rgb_size": text(rgb(3, 65, same(65))),
        "rgb_size_1": text(struct.pack("<4I", 1, 1, 1, 1) + bytes(50)),
        "rgb_length": text(rgb(3, 2, same(2)) + bytes(2)),
        "rgb_space": text(rgb(3, 2, same(2), space=5)),
        "rgb_encoding": text(rgb(3, 2, same(2), encoding=7)),
        "rgb_amounts": text(rgb(3, 2, same(2), amounts=(0.0, 5.0))),
        "one_byte_short": text(bytes(range(100)), declared=101),
        "one_byte_long": text(bytes(range(100)), declared=99),
        "largest": text(bytes(12000048)),
        "too_large": base85(struct.pack("<I", 12000049) + zlib.compress(b"")),
    }
    for name, t in tables.items():
        sys.stdout.write(f"{name}\t{t}\n")


main()
