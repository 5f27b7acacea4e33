#!/usr/bin/env python3
"""verify.py's own rules where it leans on Python: the seeding of a text
seed through random.Random, and the cutting of names through
bytes.splitlines and a regular expression, a block of lines at a time."""
import os
import random
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "verify"))
import verify  # noqa: E402

M = 0xFFFFFFFF


def init_by_array(key):
    """MT19937's init_by_array as published in 2002 (mt19937ar.c)."""
    mt = [19650218]
    for i in range(1, 624):
        mt.append((1812433253 * (mt[-1] ^ mt[-1] >> 30) + i) & M)
    i, j = 1, 0
    for _ in range(max(624, len(key))):
        mt[i] = ((mt[i] ^ ((mt[i - 1] ^ mt[i - 1] >> 30) * 1664525)) + key[j] + j) & M
        i, j = i + 1, j + 1
        if i >= 624:
            mt[0], i = mt[623], 1
        if j >= len(key):
            j = 0
    for _ in range(623):
        mt[i] = ((mt[i] ^ ((mt[i - 1] ^ mt[i - 1] >> 30) * 1566083941)) - i) & M
        i += 1
        if i >= 624:
            mt[0], i = mt[623], 1
    mt[0] = 0x80000000
    source = random.Random()
    source.setstate((3, tuple(mt) + (624,), None))
    return source


class Seeding(unittest.TestCase):
    def test_an_integer_seeds_by_init_by_array_of_its_words_without_the_zero_words_on_top(self):
        digests = [bytes(range(32)), b"\xff" * 32, b"\x01" + b"\x00" * 31, b"\x00" * 32,
                   b"\x12\x34\x56\x78" * 3 + b"\x00" * 20, b"\x00" * 28 + b"\x00\x00\x00\x80"]
        for digest in digests:
            words = [int.from_bytes(digest[i:i + 4], "little") for i in range(0, 32, 4)]
            while len(words) > 1 and words[-1] == 0:
                words.pop()
            ours = random.Random(int.from_bytes(digest, "little"))  # as verify.generator seeds it
            theirs = init_by_array(words)
            self.assertEqual([ours.getrandbits(32) for _ in range(1300)],
                             [theirs.getrandbits(32) for _ in range(1300)], digest.hex())

    def test_a_number_seeds_by_init_genrand(self):
        # The first outputs of MT19937 for 5489, its reference seed, and for
        # 4294967295, as the C++ standard and mt19937ar.c give them.
        source = verify.generator({"seed-rule": "number", "seed": b"5489"})
        self.assertEqual([source.getrandbits(32) for _ in range(10000)][-1], 4123659995)
        source = verify.generator({"seed-rule": "tick count", "seed": b"4294967295"})
        self.assertEqual(source.getrandbits(32), 419326371)


class Lines(unittest.TestCase):
    def test_names_follow_the_line_rules_of_the_program(self):
        cases = [
            (b"", b"", b"", []),
            (b"\n", b"", b"", [b""]),
            (b"a\r\nb\rc\nd", b"", b"", [b"a", b"b", b"c", b"d"]),
            (b"a\r\r\nb\n\n", b"", b"", [b"a", b"", b"b", b""]),
            (b"a\x0bb\x0cc\x1cd\x85e", b"", b"", [b"a\x0bb\x0cc\x1cd\x85e"]),  # no other line ends
            (b"a\nb\x1ac\nd", b"", b"", [b"a", b"b"]),  # byte 26 ends the file
            (b"\x1aa", b"", b"", []),
            (b"x>by Ann>by Bo\n>by\nby Cy", b">by ", b"", [b"Ann>by Bo"]),  # first marker, no trim
            (b"<a>b</a>\n<a></a>\n</a><a>x", b"<a>", b"</a>", [b"b", b""]),  # end only after start
            (b"ab\nabb", b"ab", b"b", [b""]),
        ]
        for data, start, end, names in cases:
            self.assertEqual(verify.names_in(data, start, end), names, (data, start, end))

    def test_the_blocks_of_a_large_file_give_the_lines_of_the_whole(self):
        source = random.Random(5)
        block = verify.BLOCK
        try:
            verify.BLOCK = 7
            for _ in range(300):
                data = bytes(source.choice(b"ab\r\n\x1a>") for _ in range(source.randrange(0, 400)))
                lines = data.split(b"\x1a", 1)[0].splitlines()
                # Markers that overlap themselves or each other, and markers
                # that hold a line end, which no line can hold.
                for start, end in ((b"", b""), (b">", b""), (b"a", b"b"), (b"", b"\r"), (b"aa", b""), (b"ab", b"ba"),
                                   (b"a", b"a"), (b">\n", b""), (b"\r", b"a"), (b">", b"\n"), (b"", b"a")):
                    names = [line.partition(start)[2] for line in lines if start in line] if start else lines
                    names = [name.partition(end)[0] for name in names if end in name] if end else names
                    self.assertEqual(verify.names_in(data, start, end), names, (data, start, end))
        finally:
            verify.BLOCK = block


if __name__ == "__main__":
    unittest.main()
