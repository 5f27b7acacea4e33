#!/usr/bin/env python3
"""verify.py's own rules where it leans on Python: the seeding of a text
seed through random.Random, and the cutting of names through
bytes.splitlines and a regular expression, a block of lines at a time; and
the rules that the golden cases reach only at a few points: the canonical
text of a seed of numbers, times, names of files, the reading of files that
are not plain files, the message for a record copied through a web page,
and winner lines."""
import os
import random
import shutil
import stat
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "verify"))
import verify  # noqa: E402

GOLDEN = os.path.join(HERE, "..", "golden")


def golden(case, name="draw.txt"):
    with open(os.path.join(GOLDEN, case, name), "rb") as f:
        return f.read()


def with_line(data, number, line):
    """`data` with its line `number` (1-based) replaced."""
    lines = data.split(b"\n")
    lines[number - 1] = line
    return b"\n".join(lines)


def line_of(data, start):
    """The number and text of the first line of `data` that begins with `start`."""
    for number, line in enumerate(data.split(b"\n"), 1):
        if line.startswith(start):
            return number, line
    raise AssertionError(start)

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


class Seeds(unittest.TestCase):
    def test_numbers_are_written_as_rfc_3797_writes_values_and_sorted_by_value(self):
        cases = [
            (b"Friday 3 17 22 35 41 44", b"3.17.22.35.41.44./"),
            (b"7654.32 7654.320 07654.32 7654.3", b"7654.3.7654.32.7654.32.7654.32./"),
            (b"7,654.32", b"7.654.32./"),  # two numbers
            (b"3.17.22", b"3.17.22./"),  # 3.17 and 22
            (b"1. .5 1..2 0.0 00.50 000 10.", b"0.0.0.5.1.1.2.5.10./"),  # a point needs a digit after it
            (b"10 9 0.25 0.3 0.5 1.05 1.5", b"0.25.0.3.0.5.1.05.1.5.9.10./"),
            # Beyond what a float tells apart, and beyond Python's default
            # limit on the digits of an int read from text.
            (b"12345678901234567890.02 12345678901234567890.1 12345678901234567890.010",
             b"12345678901234567890.01.12345678901234567890.02.12345678901234567890.1./"),
            (b"9" * 5000 + b" 1" + b"0" * 4999, b"1" + b"0" * 4999 + b"." + b"9" * 5000 + b"./"),
            (b"no number here", b""),
        ]
        for seed, hashed in cases:
            self.assertEqual(verify.hashed_seed(seed, "numbers"), hashed, seed)

    def test_the_count_of_a_seed_is_of_its_numbers_or_of_its_digits(self):
        for seed, form, count in ((b"Draw 2417: 3 17 22 35 41 44", "numbers", 7), (b"3.17.22", "numbers", 2),
                                  (b"7,654.32", "numbers", 2), (b"00ff", "hex", 4)):
            self.assertEqual(verify.seed_count({"seed": seed, "seed-form": form}), count, seed)

    def test_a_hex_seed_is_hashed_with_its_digits_in_lower_case(self):
        self.assertEqual(verify.hashed_seed(b"5F3A9E21c0ffEE00", "hex"), b"5f3a9e21c0ffee00")
        self.assertEqual(verify.hashed_seed(b"Friday 3", "text"), b"Friday 3")

    def test_a_number_seed_with_many_leading_zeros_is_still_a_number(self):
        self.assertTrue(verify.is_seed_number(b"0" * 5000 + b"4294967295"))
        self.assertFalse(verify.is_seed_number(b"4294967296"))
        self.assertFalse(verify.is_seed_number(b"9" * 5000))
        source = verify.generator({"seed-rule": "number", "seed": b"0" * 5000 + b"5489"})
        self.assertEqual([source.getrandbits(32) for _ in range(10000)][-1], 4123659995)


class Times(unittest.TestCase):
    def test_a_time_is_a_real_utc_time(self):
        good = ["2026-12-18T17:00:00Z", "2024-02-29T00:00:00Z", "2000-02-29T12:00:00Z", "2026-04-30T23:59:59Z",
                "0000-01-01T00:00:00Z", "9999-12-31T23:59:59Z"]
        bad = ["9999-99-99T99:99:99Z", "2026-02-29T00:00:00Z", "1900-02-29T00:00:00Z", "2026-04-31T00:00:00Z",
               "2026-00-10T00:00:00Z", "2026-13-10T00:00:00Z", "2026-12-00T00:00:00Z", "2026-12-18T24:00:00Z",
               "2026-12-18T23:60:00Z", "2026-12-18T23:59:60Z"]
        for time_ in good:
            self.assertTrue(verify.is_valid_time(time_), time_)
        for time_ in bad:
            self.assertFalse(verify.is_valid_time(time_), time_)

    def test_the_commitment_must_not_be_later_than_the_draw(self):
        def difference(committed, drawn):
            return verify.times_difference({"time": committed}, {"time": drawn})
        self.assertIsNone(difference("2026-12-18T17:00:00Z", "2026-12-18T17:00:00Z"))
        self.assertEqual(difference("2030-01-01T00:00:00Z", "2020-01-01T00:00:00Z"),
                         "the commitment's time, 2030-01-01T00:00:00Z, is later than the draw's, 2020-01-01T00:00:00Z")
        # The commitment's time is named first when both are wrong.
        self.assertEqual(difference("2026-02-30T00:00:00Z", "2026-02-31T00:00:00Z"),
                         "the commitment's time, 2026-02-30T00:00:00Z, is not a valid UTC time "
                         "(the draw's is 2026-02-31T00:00:00Z)")
        self.assertEqual(difference("2026-02-28T00:00:00Z", "2026-02-31T00:00:00Z"),
                         "the draw's time, 2026-02-31T00:00:00Z, is not a valid UTC time "
                         "(the commitment's is 2026-02-28T00:00:00Z)")


class NamesOfFiles(unittest.TestCase):
    def test_a_name_stays_in_the_records_folder(self):
        for name in (b"posts.txt", b"thread/page-2.txt", b"a..b", b"..a", b"a..", b"a/.../b", b"./a", b"a//b"):
            self.assertTrue(verify.is_name_of_file(name), name)
        for name in (b"", b"/etc/passwd", b"/", b"..", b"../a", b"a/..", b"a/../b", b"a/../../b", b"../"):
            self.assertFalse(verify.is_name_of_file(name), name)

    def test_a_record_naming_a_file_outside_its_folder_is_refused_at_that_line(self):
        data = golden("numbers-seed")
        for key in (b"file: ", b"commitment: "):
            number, line = line_of(data, key)
            for name in (b"", b"/tmp/posts.txt", b"../posts.txt", b"sub/..", b".."):
                with self.assertRaises(verify.NotChecked) as refused:
                    verify.read_draw_record(with_line(data, number, (key + name).rstrip()))
                self.assertEqual(str(refused.exception),
                                 f"line {number} of the draw record is not as Tombolix writes it", name)


class NotPlainFiles(unittest.TestCase):
    """Files read as --verify reads them: a FIFO or a device at most 16 MB,
    never blocking."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="verify-py-test-")
        self.path = os.path.join(self.folder, "posts.txt").encode()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def read(self):
        try:
            return verify.read_file(self.path)
        except OSError as error:
            return str(error)

    def test_a_fifo_without_a_writer_counts_as_empty_after_half_a_second(self):
        os.mkfifo(self.path)
        began = time.monotonic()
        self.assertEqual(self.read(), b"")
        self.assertGreaterEqual(time.monotonic() - began, 0.45)

    def test_a_fifo_gives_what_its_writer_sends(self):
        os.mkfifo(self.path)

        def write():
            time.sleep(0.1)
            with open(self.path, "wb") as fifo:
                fifo.write(b"a\n")
                fifo.flush()
                time.sleep(0.2)
                fifo.write(b"b\n")
        writer = threading.Thread(target=write)
        writer.start()
        self.assertEqual(self.read(), b"a\nb\n")
        writer.join()

    def test_a_writer_that_sends_nothing_fails_the_reading(self):
        os.mkfifo(self.path)
        held = os.open(self.path, os.O_RDWR)  # a writer that never writes
        silence = verify.SILENCE
        try:
            verify.SILENCE = 0.2
            self.assertEqual(self.read(), f'File "{self.path.decode()}" sent nothing for 0.2 seconds')
        finally:
            verify.SILENCE = silence
            os.close(held)

    def test_a_device_that_sends_more_than_16_mb_fails_the_reading(self):
        os.symlink("/dev/zero", self.path)
        self.assertEqual(self.read(), f'File "{self.path.decode()}" is not a plain file and sends more than 16 MB')
        os.remove(self.path)
        os.symlink("/dev/null", self.path)
        self.assertEqual(self.read(), b"")

    def test_a_fifo_may_send_16_mb_and_no_more(self):
        for size, read in ((16 << 20, 16 << 20), ((16 << 20) + 1, None)):
            os.mkfifo(self.path)
            def write():
                with open(self.path, "wb") as fifo:
                    try:
                        fifo.write(b"x" * size)
                    except BrokenPipeError:  # the reader stops at the limit
                        pass
            writer = threading.Thread(target=write)
            writer.start()
            got = self.read()
            writer.join(timeout=5)
            self.assertEqual(len(got) if read else got, read or
                             f'File "{self.path.decode()}" is not a plain file and sends more than 16 MB')
            os.remove(self.path)

    def test_failures_get_the_programs_messages(self):
        self.assertEqual(self.read(), "File not found")
        self.path = os.path.join(self.folder, "no-folder", "posts.txt").encode()
        self.assertEqual(self.read(), "Invalid filename")
        self.path = self.folder.encode()
        self.assertEqual(self.read(), "Access denied")
        self.assertEqual(verify.io_message(5, b"x"), "Unknown Run-Time error : 161")  # EIO
        self.assertEqual(verify.io_message(7, b"x"), "Unknown Run-Time error : 007")  # E2BIG

    def test_a_file_that_reports_no_size_is_read_as_a_stream(self):
        with open(self.path, "wb"):
            pass
        self.assertEqual(self.read(), b"")
        if os.path.exists("/proc/self/status"):
            self.assertTrue(stat.S_ISREG(os.stat("/proc/self/status").st_mode))
            self.path = b"/proc/self/status"
            self.assertIn(b"Name:", self.read())


class CopiedRecords(unittest.TestCase):
    """A line refused because a web page or an editor changed a space or a
    quote says so."""

    def message(self, data, read=verify.read_draw_record):
        with self.assertRaises(verify.NotChecked) as refused:
            read(data)
        return str(refused.exception)

    def hint(self, number, code, column, written, what="draw record"):
        return (f"line {number} of the {what} is not as Tombolix writes it: it holds {code} at column {column} "
                f"where Tombolix writes {written}, as a copy through a web page or an editor does; "
                "take the record file itself")

    def test_the_column_counts_characters_of_the_line_as_given(self):
        data = golden("no-commitment").replace(b"\n", b"\r\n")
        number, line = line_of(data, "1 café".encode())
        self.assertEqual(self.message(with_line(data, number, "> 1 café\u00a0".encode())),
                         f"line {number} of the draw record is not as Tombolix writes it")  # the prefix differs
        self.assertEqual(self.message(with_line(data, number, "1 café\u202f".encode())),
                         self.hint(number, "U+202F", 7, '" "'))
        number, _ = line_of(data, b"seed-rule: ")
        self.assertEqual(self.message(with_line(data, number, b"seed-rule:\ttext")), self.hint(number, "U+0009", 11, '" "'))

    def test_quotes_are_named_with_the_quote_put_back(self):
        data = golden("no-commitment")  # seed-hashed is the seed itself
        seed, _ = line_of(data, b"seed: ")
        hashed, _ = line_of(data, b"seed-hashed: ")
        data = with_line(with_line(data, seed, b"seed: Friday's"), hashed, "seed-hashed: Friday\u2019s".encode())
        self.assertEqual(self.message(data), self.hint(hashed, "U+2019", 20, '"\'"'))
        number, line = line_of(data, b"# Each line is ")
        self.assertEqual(self.message(with_line(data, number, line.replace(b'value".', "value\u201d.".encode()))),
                         self.hint(number, "U+201D", line.index(b'value".') + 6, "'\"'"))

    def test_a_line_refused_for_another_reason_as_well_gets_the_plain_message(self):
        data = golden("no-commitment")
        number, line = line_of(data, "1 café".encode())
        self.assertEqual(self.message(with_line(data, number, "1 caf\x01é\u00a0".encode())),
                         f"line {number} of the draw record is not as Tombolix writes it")
        # A later line refused does not hide what the copy did to this one.
        later, _ = line_of(data, b"2 ")
        data = with_line(with_line(data, later, b"2.bob"), number, "1\u00a0café".encode())
        self.assertEqual(self.message(data), self.hint(number, "U+00A0", 2, '" "'))

    def test_a_commitment_says_so_too(self):
        data = golden("numbers-seed", "commit.txt")
        number, line = line_of(data, b"seed-source: ")
        self.assertEqual(self.message(with_line(data, number, line.replace(b" ", "\u2007".encode(), 2)),
                                      verify.read_commitment),
                         self.hint(number, "U+2007", 13, '" "', "commitment"))

    def test_a_byte_order_mark_is_forgiven_at_the_very_start_only(self):
        data = golden("numbers-seed")
        self.assertEqual(verify.read_draw_record(b"\xef\xbb\xbf" + data)["seed"], b"Friday 3 17 22 35 41 44")
        self.assertEqual(self.message(b"\n\xef\xbb\xbf" + data),
                         'this is no draw record: its first line is not "Tombolix draw record"')


class WinnerLines(unittest.TestCase):
    def read(self, *winners):
        data = golden("no-commitment")
        data = data[:data.index(b"\n", data.index(b"\nExtraction : ") + 1)]  # up to the heading
        return verify.read_draw_record(data + b"".join(b"\n" + line for line in winners) + b"\n")

    def test_a_name_is_one_value_after_its_number(self):
        record = self.read(b"1 \\x20Dan", b"2 Ann\\x20", b"3 tab\\x09here", b"4 a  b", b"05 Bob")
        self.assertEqual(record["winners"], [(b"1", b" Dan"), (b"2", b"Ann "), (b"3", b"tab\there"), (b"4", b"a  b"),
                                             (b"05", b"Bob")])  # a wrong number is a difference found by the draw

    def test_an_empty_name_leaves_the_number_alone_once_the_blank_at_the_end_is_dropped(self):
        self.assertEqual(self.read(b"1", b"2 ", b"3 Bo")["winners"], [(b"1", b""), (b"2", b""), (b"3", b"Bo")])

    def test_other_lines_are_refused(self):
        for line in (b"1  Dan", b"1\\x20Ann", b"x Ann", b" 1 Ann", b"1.Ann", b"1 bad\\", b"1\tAnn"):
            with self.assertRaises(verify.NotChecked, msg=line):
                self.read(b"1 Bob", line)


class Details(unittest.TestCase):
    def test_a_draw_that_checks_out_says_what_it_could_not_show_and_what_it_checked(self):
        seen = {}
        folder = os.path.join(GOLDEN, "earlier-seeds", "").encode()
        verdict, status = verify.check(folder + b"draw.txt", None, seen)
        self.assertEqual(status, 0)
        keys = [line.split(":")[0] for line in verify.detail_lines(seen, status)]
        self.assertEqual(keys, ["see for yourself"] * 2 + ["the commitment's time, 2026-12-17T17"] + [
            "seed as given", "seed as hashed", "seed source", "seed form", "seed numbers", "earlier seed",
            "earlier seed", "commitment", "draw made", "competitors", "file 1", "winner", "winner", "winner"])
        # A draw that does not check out gives no file or winner line.
        self.assertNotIn("winner", [line.split(":")[0] for line in verify.detail_lines(seen, 1)])


if __name__ == "__main__":
    unittest.main()
