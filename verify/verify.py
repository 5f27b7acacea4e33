#!/usr/bin/env python3
"""Checks a Tombolix draw without Tombolix.

    python3 verify.py DRAW [COMMIT]

DRAW is the draw record; COMMIT the commitment it names, taken as given,
which is otherwise looked for by the name the record gives it, relative to
the record's folder. The competitor files are looked for by their names in
the record, relative to the record's folder too.

The first line printed is the verdict, and the exit status follows it:
  0  "checks out: ..."           the draw reproduces, from a commitment
  3  "reproduces, but ..."       the draw reproduces, but nothing shows that
                                 it was made only once
  1  "does not check out: ..."   and the first difference
  2  a wrong command line
The rules are those of docs/record-format.md in Tombolix's sources. Only
Python's standard library is used; nothing is written anywhere.
"""
import errno
import hashlib
import os
import random
import re
import select
import stat
import sys

# ---------------------------------------------------------------------------
# How a value is written in a record and shown in a message: valid UTF-8
# stays as it is, a backslash becomes \\, and \xhh stands for each byte of a
# character that hides, moves or breaks text, of a byte that is not UTF-8,
# and of an ASCII blank at either end. (src/runtime/showntext.cpp)

SHOWN_AS_CODE = {
    0x00AD, 0x034F, 0x061C, 0x06DD, 0x070F, 0x08E2, 0x115F, 0x1160, 0x17B4, 0x17B5,
    0x2800, 0x3164, 0xFEFF, 0xFFA0, 0x110BD, 0x110CD, 0xE0001,
}
SHOWN_AS_CODE_RANGES = [
    (0x0600, 0x0605), (0x0890, 0x0891), (0x180B, 0x180F), (0x200B, 0x200F),
    (0x2028, 0x202E), (0x2060, 0x206F), (0xFDD0, 0xFDEF), (0xFE00, 0xFE0F),
    (0xFFF0, 0xFFFB), (0x13430, 0x1343F), (0x1BCA0, 0x1BCA3), (0x1D173, 0x1D17A),
    (0xE0000, 0xE0FFF),
]
# Blanks other than the ASCII space: they read as a space, or as nothing,
# at either end of a name.
OTHER_BLANKS = {0x00A0, 0x1680, 0x202F, 0x205F, 0x3000} | set(range(0x2000, 0x200B))


def shown_as_code(c, at_edge):
    if c < 0x20 or c == 0x7F:
        return True  # C0 controls, tab and line breaks among them, and DEL
    if c < 0x80:
        return False
    if c <= 0x9F:
        return True  # C1 controls
    if at_edge and c in OTHER_BLANKS:
        return True
    return (c in SHOWN_AS_CODE or any(a <= c <= b for a, b in SHOWN_AS_CODE_RANGES)
            or (c & 0xFFFE) == 0xFFFE)  # the last two code points of every plane


def escaped(data):
    """The bytes `data` as a record writes them, as text."""
    # Python's strict UTF-8 decoder refuses what the program's refuses
    # (overlong forms, surrogates, past U+10FFFF, cut sequences); each byte
    # it refuses comes back as one of U+DC80 to U+DCFF.
    text = data.decode("utf-8", "surrogateescape")
    out = []
    for i, ch in enumerate(text):
        c = ord(ch)
        at_edge = i == 0 or i == len(text) - 1
        if ch == "\\":
            out.append("\\\\")
        elif 0xDC80 <= c <= 0xDCFF or shown_as_code(c, at_edge) or (at_edge and ch == " "):
            out.append("".join("\\x%02x" % b for b in ch.encode("utf-8", "surrogateescape")))
        else:
            out.append(ch)
    return "".join(out)


def quoted(data):
    return '"' + escaped(data) + '"'


ESCAPE = re.compile(rb"\\(\\|x[0-9a-fA-F]{2})")


def unescaped(text):
    """The bytes back from a written value, or None for a broken escape."""
    if b"\\" in ESCAPE.sub(b"", text):
        return None
    return ESCAPE.sub(lambda m: b"\\" if m.group(1) == b"\\" else bytes([int(m.group(1)[1:], 16)]), text)


# ---------------------------------------------------------------------------
# Reading a record: only what forums and copies do to text is forgiven (a
# byte-order mark, line ends, blanks at line ends, empty lines around it, a
# common indent or quote prefix); every other line must be as Tombolix
# writes it.

DRAW_TITLE = b"Tombolix draw record"
DRAW_HEADER = b"""\
# A draw that anyone can run again and check with this record, the
# commitment it names and the competitor files named below: run
# `tombolix --verify`, or verify.py or verify.html of /usr/share/tombolix.
# Each line is "key: value". In a value, \\\\ is a backslash and \\xHH is one
# byte: a control character, a line break, a byte that is not UTF-8, a
# character that hides or reorders text, or a blank at either end.
# seed-rule "number" and "tick count" seed MT19937 with the 32-bit number;
# "text" seeds it by init_by_array (2002) with the SHA-256 of seed-hashed,
# read as eight 32-bit little-endian words with the zero words at the top
# end dropped. Each pick takes the next output u: index floor(u * n / 2^32)
# of the n competitors; without duplicates a name already drawn is drawn
# again. The competitors are the names cut out of the files in order, after
# parse-from and before parse-to, less the excluded and repeated ones;
# competitors-sha256 hashes them in that order, each followed by LF.
""".splitlines()
# The value of the line by which the draw history says that it left a
# record's winner lines out (the record alone would be over its bound).
WINNER_LINES_LEFT_OUT = b"left out, as the record with them is larger than the draw history keeps"
COMMIT_TITLE = b"Tombolix commitment record"
COMMIT_HEADER = b"""\
# The competitors and options of a draw, fixed before its seed can be known.
# Publish this file and its fingerprint, the SHA-256 of the file as written
# here (LF line ends), before the seed exists. The draw record names it by
# that fingerprint. Values are written as in a draw record. seed-form
# "numbers": the seed must give exactly seed-numbers numbers (runs of
# decimal digits, each with at most one decimal point inside); written
# without leading zeros and without trailing zeros after the point, sorted,
# each followed by "." and the list ended by "/" (RFC 3797), they are the
# text that is hashed. "hex": the seed is exactly seed-length hexadecimal
# digits, hashed in lower case.
""".splitlines()


class NotChecked(Exception):
    """The first difference, in words."""


class Refused(NotChecked):
    """A line not as Tombolix writes it, `number` counting the lines of the
    file as given."""

    def __init__(self, what, number):
        super().__init__(f"line {number} of the {what} is not as Tombolix writes it")
        self.number = number


def lines_as_given(data):
    """The lines of a file as given, the byte-order mark at its start dropped."""
    return re.split(rb"\r\n|\r|\n", data[3:] if data.startswith(b"\xef\xbb\xbf") else data)


class RecordLines:
    """A record's lines after the forgiven changes are undone."""

    def __init__(self, data, title, what):
        self.what = what  # "draw record" or "commitment", for messages
        lines = [line.rstrip(b" \t") for line in lines_as_given(data)]
        first = 0
        while first < len(lines) and not lines[first]:
            first += 1
        while lines and not lines[-1]:
            lines.pop()
        self.first_number = first + 1  # the first line's number in the file as given
        lines = lines[first:]
        if not lines:
            raise NotChecked(f"this is no {what}: it is empty")
        # The title sets the prefix (an indent, a quote) that every line carries.
        prefix = re.match(rb"[ \t>]*", lines[0]).group()
        if lines[0][len(prefix):] != title:
            raise NotChecked(f'this is no {what}: its first line is not "{title.decode()}"')
        self.lines = []
        for i, line in enumerate(lines):
            if line.startswith(prefix):
                self.lines.append(line[len(prefix):])
            elif line == prefix.rstrip(b" \t"):
                self.lines.append(b"")
            else:
                self.refuse(i)

    def refuse(self, i):
        raise Refused(self.what, self.first_number + i)

    def check_written(self, written):
        """Refuses the first line that is not what the writer writes."""
        for i, line in enumerate(written):
            if i >= len(self.lines) or self.lines[i] != line:
                self.refuse(i)
        if len(written) < len(self.lines):
            self.refuse(len(written))

    def fingerprint(self):
        """The SHA-256 of the record as written: its lines, each followed by LF."""
        return hashlib.sha256(b"".join(line + b"\n" for line in self.lines)).hexdigest()


# What a copy through a web page or an editor makes of a space and of quotes.
COPIED = {0x00A0: " ", 0x2007: " ", 0x202F: " ", 0x0009: " ", 0x2018: "'", 0x2019: "'", 0x201C: '"', 0x201D: '"'}


def forgiving(read, data):
    """read(data); a refused line that would not be refused there with the
    characters of a copy put back says so, naming the first of them."""
    try:
        return read(data)
    except Refused as refused:
        lines = lines_as_given(data)
        if refused.number > len(lines):
            raise
        line = lines[refused.number - 1].decode("utf-8", "surrogateescape")
        if line.translate(COPIED) == line:
            raise
        lines[refused.number - 1] = line.translate(COPIED).encode("utf-8", "surrogateescape")
        try:
            read(b"\n".join(lines))
        except Refused as again:
            if again.number <= refused.number:
                raise refused from None
        except NotChecked:
            pass  # the text passes; what else it holds is not the point
        column, ch = next((column, ch) for column, ch in enumerate(line, 1) if ord(ch) in COPIED)
        put_back = COPIED[ord(ch)]
        shown = f"'{put_back}'" if put_back == '"' else f'"{put_back}"'
        raise NotChecked(f"{refused}: it holds U+{ord(ch):04X} at column {column} where Tombolix writes {shown}, "
                         "as a copy through a web page or an editor does; take the record file itself") from None


def is_count(raw):
    return re.fullmatch(rb"[0-9]{1,18}", raw) is not None


def is_name_of_file(name):
    """A name relative to the record's folder that stays in it: not empty,
    not beginning with "/", without a ".." step."""
    return name != b"" and not name.startswith(b"/") and b".." not in name.split(b"/")


DIGEST = rb"[0-9a-f]{64}"
TIME = rb"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"


def read_values(lines, record, stop_at_winners):
    """Reads the "key: value" lines after the header into `record`, whose
    keys are the ones this kind of record has; a line with another key or a
    value no record holds is refused at once. A repeated key keeps its last
    value. Returns the index after "winners:" (or after the last line)."""
    keys = set(record) - {"files", "winners", "seed-count"} | {"file", "file-size", "file-sha256"}
    if "seed-source" in record:
        keys |= {"seed-numbers", "seed-length"}
    i = 1
    while i < len(lines.lines) and lines.lines[i][:1] == b"#":
        i += 1
    for i in range(i, len(lines.lines)):
        line = lines.lines[i]
        if stop_at_winners and line == b"winners:":
            return i + 1
        key, colon, raw = line.partition(b":")
        key = key.decode("latin-1")
        raw = raw[1:] if raw[:1] == b" " else raw
        value, files = unescaped(raw), record["files"]
        if not colon or key not in keys:
            ok = False
        elif key in ("program", "seed-source", "seed", "parse-from", "parse-to"):
            ok, record[key] = value is not None, value
        elif key in ("excluded", "earlier-seed"):
            ok = value is not None and record[key].append(value) is None
        elif key in ("file", "commitment"):  # names of files, relative to the record's folder
            ok = value is not None and is_name_of_file(value)
            if ok and key == "file":
                files.append([value, 0, ""])
            elif ok:
                record[key] = value
        elif key in ("time", "commitment-sha256", "competitors-sha256"):
            ok, record[key] = re.fullmatch(TIME if key == "time" else DIGEST, raw) is not None, raw.decode("latin-1")
        elif key == "file-sha256":
            ok = bool(files) and re.fullmatch(DIGEST, raw) is not None
            if ok:
                files[-1][2] = raw.decode()
        elif key in ("seed-numbers", "seed-length"):  # a commitment's: written again after its form
            ok = is_count(raw) and 1 <= int(raw) <= 1000
            record["seed-count"] = int(raw) if ok else 0
        elif key in ("file-size", "competitors", "winners-wanted", "backups"):
            ok = is_count(raw) and (key != "file-size" or bool(files))
            ok = ok and (key not in ("winners-wanted", "backups") or 1 <= int(raw) <= 99999)
            if ok and key == "file-size":
                files[-1][1] = int(raw)
            elif ok:
                record[key] = int(raw)
        elif key == "allow-duplicates":
            ok, record[key] = raw in (b"yes", b"no"), raw == b"yes"
        elif key == "seed-form" and "seed-source" in record:  # a commitment's
            if raw == b"text":  # written by version 2.0 before seeds were pinned
                raise NotChecked('the commitment\'s seed form "text" leaves the seed\'s spelling to the host; '
                                 'make a new commitment with the seed form "numbers" or "hex"')
            ok, record[key] = raw in (b"numbers", b"hex"), raw.decode("latin-1")
        elif key == "winner-lines":  # a draw record's: its value is written again, and so compared
            ok, record[key] = True, True
        elif key in ("seed-rule", "seed-form"):  # a draw record's: checked below
            ok, record[key] = True, (raw.decode("latin-1"), i)
        else:  # seed-hashed: written again from the seed and its form, and so compared
            ok = key == "seed-hashed"
        if not ok:
            lines.refuse(i)
    return len(lines.lines)


def kv(key, value):
    """A "key: value" line as written: "key:" for an empty value."""
    return key + (b": " + value if value else b":")


def written_options(record):
    """The lines a draw record and a commitment share, as the writer writes
    them from the values read."""
    out = [kv(b"parse-from", escaped(record["parse-from"]).encode()),
           kv(b"parse-to", escaped(record["parse-to"]).encode()),
           kv(b"allow-duplicates", b"yes" if record["allow-duplicates"] else b"no"),
           kv(b"winners-wanted", b"%d" % record["winners-wanted"])]
    if record.get("backups"):  # a draw record's, when it has any
        out.append(kv(b"backups", b"%d" % record["backups"]))
    for name, size, sha256 in record["files"]:
        out += [kv(b"file", escaped(name).encode()), kv(b"file-size", b"%d" % size),
                kv(b"file-sha256", sha256.encode())]
    out += [kv(b"excluded", escaped(name).encode()) for name in record["excluded"]]
    return out + [kv(b"competitors", b"%d" % record["competitors"]),
                  kv(b"competitors-sha256", record["competitors-sha256"].encode())]


def new_record(**keys):
    return dict(keys, **{"program": b"", "time": "", "parse-from": b"", "parse-to": b"",
                         "allow-duplicates": False, "winners-wanted": 1, "files": [], "excluded": [],
                         "competitors": 0, "competitors-sha256": ""})


# "k name", the name one value; "k" alone for an empty name, as a blank at
# the line's end would be dropped as a copy drops it.
WINNER = re.compile(rb"([0-9]+)(?: (.*))?", re.S)


def winner_text(k, name):
    """A winner line as the record writes it."""
    return k.decode() + (" " + escaped(name) if name else "")


def read_draw_record(data):
    return forgiving(draw_record_of, data)


def draw_record_of(data):
    lines = RecordLines(data, DRAW_TITLE, "draw record")
    record = new_record(**{"commitment": b"", "commitment-sha256": "", "seed": b"", "seed-rule": ("", 0),
                           "seed-form": ("", 0), "seed-hashed": None, "earlier-seed": [], "winners": [],
                           "winner-lines": False, "backups": 0})
    heading_at = read_values(lines, record, True)
    # The winners list: its heading, one value, then "k name" per winner,
    # the name one value.
    record["heading"] = None
    if heading_at < len(lines.lines):
        record["heading"] = unescaped(lines.lines[heading_at])
        if record["heading"] is None:
            lines.refuse(heading_at)
    for i in range(heading_at + 1, len(lines.lines)):
        winner = WINNER.fullmatch(lines.lines[i])
        name = winner and unescaped(winner.group(2) or b"")
        if name is None:
            lines.refuse(i)
        record["winners"].append((winner.group(1), name))

    (rule, rule_at), (form, _) = record["seed-rule"], record["seed-form"]
    if rule in ("number", "tick count"):
        if not is_seed_number(record["seed"]) or form:
            lines.refuse(rule_at)
    elif rule == "text":
        if form and form not in ("numbers", "hex", "text"):
            lines.refuse(rule_at + 1)
    else:
        lines.refuse(rule_at)
    record["seed-rule"], record["seed-form"] = rule, form or None
    if rule == "text":
        record["seed-hashed"] = hashed_seed(record["seed"], record["seed-form"])

    # Everything else: written again from the values read, line for line.
    written = [DRAW_TITLE] + DRAW_HEADER + [kv(b"program", escaped(record["program"]).encode()),
                                            kv(b"time", record["time"].encode())]
    if record["commitment-sha256"]:
        written += [kv(b"commitment", escaped(record["commitment"]).encode()),
                    kv(b"commitment-sha256", record["commitment-sha256"].encode())]
    written += [kv(b"seed", escaped(record["seed"]).encode()), kv(b"seed-rule", rule.encode())]
    if form:
        written.append(kv(b"seed-form", form.encode()))
    if rule == "text":
        written.append(kv(b"seed-hashed", escaped(record["seed-hashed"]).encode()))
    if record["commitment-sha256"]:
        written += [kv(b"earlier-seed", escaped(seed).encode()) for seed in record["earlier-seed"]]
    written += written_options(record)
    if record["winner-lines"]:  # left out: the heading alone follows
        written.append(kv(b"winner-lines", WINNER_LINES_LEFT_OUT))
    written.append(b"winners:")
    if record["heading"] is not None:
        written.append(escaped(record["heading"]).encode())
    if not record["winner-lines"]:
        written += [winner_text(k, name).encode() for k, name in record["winners"]]
    lines.check_written(written)

    if record["heading"] is None or not is_heading(record["heading"]):
        lines.refuse(heading_at)
    # What the text alone cannot show.
    if (record["commitment-sha256"] == "") != (record["seed-form"] is None):
        raise NotChecked("the draw record gives a seed-form without a commitment, or a commitment without one")
    if rule == "text":
        problem = seed_problem(record["seed"])
        if problem:
            raise NotChecked("the draw record's seed is not a seed: " + problem)
        if not record["seed-hashed"]:
            raise NotChecked("the draw record's seed holds no number")
        if form == "hex" and re.fullmatch(rb"[0-9a-fA-F]+", record["seed"]) is None:
            raise NotChecked('the draw record\'s seed is not a seed: its seed form is "hex", and it holds other '
                             "characters than hexadecimal digits")
    if not record["files"]:
        raise NotChecked("the draw record names no competitor file")
    return record


def is_heading(line):
    """"Extraction : YYYY-MM-DD HH:MM:SS.mmm", the time separator being the
    locale's: one character, the same twice, not a digit, a blank or a
    character shown as a code."""
    m = re.fullmatch(rb"Extraction : [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}(.+?)[0-9]{2}\1[0-9]{2}\.[0-9]{3}",
                     line, re.S)
    if not m:
        return False
    separator = m.group(1).decode("utf-8", "surrogateescape")
    return (len(separator) == 1 and not "0" <= separator <= "9" and separator != " "
            and not 0xDC80 <= ord(separator) <= 0xDCFF and not shown_as_code(ord(separator), False))


def read_commitment(data):
    return forgiving(commitment_of, data)


def commitment_of(data):
    lines = RecordLines(data, COMMIT_TITLE, "commitment")
    record = new_record(**{"seed-source": b"", "seed-form": "", "seed-count": None})
    read_values(lines, record, False)
    form = record["seed-form"]
    if form == "numbers" and record["seed-count"] is None:  # as version 2.0 wrote it before seeds were pinned
        raise NotChecked('the commitment\'s seed form "numbers" does not fix how many numbers the seed gives '
                         '(no seed-numbers line); make a new commitment')
    count = {"numbers": b"seed-numbers", "hex": b"seed-length"}
    count = [kv(count[form], b"%d" % (record["seed-count"] or 0))] if form else []
    lines.check_written([COMMIT_TITLE] + COMMIT_HEADER + [
        kv(b"program", escaped(record["program"]).encode()), kv(b"time", record["time"].encode()),
        kv(b"seed-source", escaped(record["seed-source"]).encode()),
        kv(b"seed-form", form.encode())] + count + written_options(record))
    if not record["files"]:
        raise NotChecked("the commitment names no competitor file")
    record["fingerprint"] = lines.fingerprint()
    return record


def is_valid_time(time):
    """A real UTC time: month 01 to 12, a day of that month, hours 00 to 23,
    minutes and seconds 00 to 59."""
    year, month, day = int(time[0:4]), int(time[5:7]), int(time[8:10])
    hour, minute, second = int(time[11:13]), int(time[14:16]), int(time[17:19])
    leap = year % 4 == 0 and (year % 100 != 0 or year % 400 == 0)
    days = [31, 29 if leap else 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
    return 1 <= month <= 12 and 1 <= day <= days[month - 1] and hour < 24 and minute < 60 and second < 60


# ---------------------------------------------------------------------------
# Seeds: one spelling per seed.

def is_seed_number(seed):
    """Decimal digits only, at most 4294967295."""
    digits = seed.lstrip(b"0")  # as many leading zeros as the host likes
    return re.fullmatch(rb"[0-9]+", seed) is not None and len(digits) <= 10 and int(digits or b"0") <= 0xFFFFFFFF


def seed_problem(seed):
    """Why a text seed is not one, or None: a seed is printable ASCII words
    separated by single spaces, with no blank at either end."""
    if not seed:
        return "the seed is empty"
    text = seed.decode("utf-8", "surrogateescape")
    for position, ch in enumerate(text, 1):
        misplaced_blank = ch == " " and (position in (1, len(text)) or text[position] == " ")
        if 0xDC80 <= ord(ch) <= 0xDCFF:
            what = "the byte \\x%02x, which is not UTF-8," % (ord(ch) - 0xDC00)
        elif not "!" <= ch <= "~" and ch != " " or misplaced_blank:
            what = "U+%04X" % ord(ch)
        else:
            continue
        return f"the seed holds {what} at position {position}; a seed is printable ASCII words separated by single spaces"
    return None


# A number of a seed of the form "numbers": a run of digits, with the "."
# and the further run of digits that may follow it.
NUMBER = re.compile(rb"[0-9]+(?:\.[0-9]+)?")


def hashed_seed(seed, form):
    """The text whose SHA-256 seeds the draw. For the form "numbers" the
    seed's numbers as RFC 3797 writes them (no leading zeros, no trailing
    zeros after the point, no point with nothing after it), sorted by value,
    each followed by ".", and "/"; nothing without a number. For "hex" the
    seed in lower case; else the seed itself."""
    if form == "hex":
        return seed.translate(bytes.maketrans(b"ABCDEF", b"abcdef"))
    if form != "numbers":
        return seed
    values = []
    for number in NUMBER.findall(seed):
        whole, _, fraction = number.partition(b".")
        values.append((whole.lstrip(b"0") or b"0", fraction.rstrip(b"0")))
    # Without leading zeros the shorter whole part is the smaller; without
    # trailing zeros, fractions compare as their digits do.
    values.sort(key=lambda value: (len(value[0]), value))
    if not values:
        return b""
    return b"".join(whole + (b"." + fraction if fraction else b"") + b"." for whole, fraction in values) + b"/"


def seed_count(record):
    """How many numbers the seed gives (form "numbers"), or its length (form "hex")."""
    return len(NUMBER.findall(record["seed"])) if record["seed-form"] == "numbers" else len(record["seed"])


def generator(record):
    """MT19937 in the state the record's seed gives it."""
    if record["seed-rule"] == "text":
        # Python seeds its MT19937 from an integer by init_by_array, with the
        # integer's 32-bit words, least significant first, as the key and the
        # zero words at the top end dropped: exactly the record's rule.
        digest = hashlib.sha256(record["seed-hashed"]).digest()
        return random.Random(int.from_bytes(digest, "little"))
    # A number seeds MT19937 by its classic init_genrand.
    state = [int(record["seed"].lstrip(b"0") or b"0")]
    for i in range(1, 624):
        state.append((1812433253 * (state[-1] ^ state[-1] >> 30) + i) & 0xFFFFFFFF)
    source = random.Random()
    source.setstate((3, tuple(state) + (624,), None))
    return source


# ---------------------------------------------------------------------------
# The competitors and the draw.

BLOCK = 1 << 20  # bytes of lines split at a time


def names_in(data, start, end):
    """The names the markers cut out of a file's lines. A line ends at CR LF,
    LF or CR; byte 26 ends the file. A name is what follows the first `start`
    in its line, up to the first `end` after that; an empty marker stands for
    the line's start or end, and a line without a marker that is set gives
    no name. Nothing is trimmed; an empty name is a name."""
    if re.search(rb"[\r\n]", start + end):
        return []  # no line holds a line end, so neither marker is in one
    end_of_file = data.find(b"\x1a")
    text = data if end_of_file < 0 else data[:end_of_file]
    # What follows the first `start` in a line, up to the line's end. Each
    # match takes the rest of its line, so the next is found in a later one.
    after_start = re.compile(re.escape(start) + rb"([^\r\n]*)")
    names = []
    # A block of lines at a time, each cut after an LF, so that the lines of
    # a large file are never all held at once.
    at = 0
    while at < len(text):
        cut = text.find(b"\n", at + BLOCK) + 1 or len(text)
        if start:
            lines = after_start.findall(text, at, cut)
        else:
            lines = text[at:cut].splitlines()  # bytes split only at CR LF, LF, CR
        if end:
            lines = [line.partition(end)[0] for line in lines if end in line]
        names += lines
        at = cut
    return names


def competitors_of(datas, record):
    names = []
    for data in datas:
        names += names_in(data, record["parse-from"], record["parse-to"])
    # The first time a name is met keeps its place; a repeated or an
    # excluded name is dropped.
    competitors = dict.fromkeys(names)
    for name in record["excluded"]:
        competitors.pop(name, None)
    return list(competitors)


def digest_of_names(names):
    """The SHA-256 of the names, each followed by LF."""
    digest = hashlib.sha256()
    # A thousand names at a time, so that they are never all copied at once.
    for at in range(0, len(names), 1000):
        digest.update(b"\n".join(names[at:at + 1000]) + b"\n")
    return digest.hexdigest()


def draw(names, record):
    """The winners, then the backups: the next names of the same sequence not
    yet drawn, with or without repetition. Or the window's message when they
    cannot be drawn."""
    n, wanted, duplicates = len(names), record["winners-wanted"], record["allow-duplicates"]
    if duplicates and n == 0:
        raise NotChecked("the draw cannot be made again: Please add some competitors")
    if not duplicates and wanted > n:
        raise NotChecked("the draw cannot be made again: The winners are more than the partecipant players")
    source = generator(record)
    winners, taken = [], set()
    while len(winners) < wanted:
        name = names[source.getrandbits(32) * n >> 32]  # floor(u * n / 2^32)
        if duplicates or name not in taken:
            winners.append(name)
            taken.add(name)
    if record["backups"] > n - len(taken):
        raise NotChecked("the draw cannot be made again: The backups are more than the partecipant players left")
    while len(winners) < wanted + record["backups"]:
        name = names[source.getrandbits(32) * n >> 32]
        if name not in taken:
            winners.append(name)
            taken.add(name)
    return winners


# ---------------------------------------------------------------------------
# Files, looked for by their names relative to the record's folder, and read
# as the program reads them.

def folder_of(path):
    """The folder part of a path with its final "/", empty for a bare name."""
    return path[:path.rfind(b"/") + 1]


STREAM_LIMIT = 16 << 20  # bytes that a FIFO or a device may send
FIRST_WRITER_WAIT = 0.5  # seconds that a FIFO without a writer is waited for
SILENCE = 10  # seconds that a stream with a writer may send nothing


def io_message(error, path):
    """The program's message for the errno value `error` met at `path`."""
    if error == errno.ENOENT:
        folder = path[:path.rfind(b"/")] or b"/" if b"/" in path else b"."
        return "File not found" if os.path.isdir(folder) else "Invalid filename"
    if error in (errno.ENOTDIR, errno.ENAMETOOLONG, errno.ELOOP):
        return "Invalid filename"
    if error in (errno.EMFILE, errno.ENFILE):
        return "Too many open files"
    if error in (errno.EACCES, errno.EPERM, errno.EEXIST, errno.ENOTEMPTY, errno.EISDIR, errno.ETXTBSY,
                 errno.EBUSY, errno.ENXIO):
        return "Access denied"
    if error == errno.EBADF:
        return "Invalid file handle"
    if error in (errno.ENOSPC, errno.EDQUOT, errno.EFBIG):
        return "Disk Full"
    # The program's other numbers: its own for EROFS and EIO, the errno
    # value itself, moved past its table when the table has that number.
    number = {errno.EROFS: 150, errno.EIO: 161}.get(error, error)
    if number == error and (2 <= error <= 6 or error == 15 or 100 <= error <= 106 or 150 <= error <= 162):
        number += 1000
    return "Unknown Run-Time error : %03d" % number


def read_file(path):
    """The file's bytes; a failure raises OSError with the program's message.
    A regular file is read whole. Anything else (a FIFO, a device, a file
    that reports no size) is read a block at a time, never blocking: at
    most STREAM_LIMIT bytes, a FIFO without a writer counts as empty after
    FIRST_WRITER_WAIT, and a writer that sends nothing for SILENCE fails."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC)
        try:
            info = os.fstat(fd)
            if stat.S_ISREG(info.st_mode) and info.st_size > 0:
                with open(fd, "rb", closefd=False) as f:
                    return f.read()
            return read_stream(fd, path.decode("utf-8", "surrogateescape"), stat.S_ISFIFO(info.st_mode))
        finally:
            os.close(fd)
    except OSError as error:
        if error.errno is None:
            raise  # a message of read_stream's
        raise OSError(io_message(error.errno, path)) from None
    except ValueError:  # a name that holds a NUL byte, which no file's name can
        raise OSError("Invalid filename") from None


def read_stream(fd, shown, fifo):
    waiting = select.poll()
    waiting.register(fd, select.POLLIN)
    blocks, size, writer_seen, waited = [], 0, False, False
    while True:
        try:
            block = os.read(fd, 1 << 16)
        except BlockingIOError:  # a writer, with nothing yet
            writer_seen = True
            if not waiting.poll(SILENCE * 1000):
                raise OSError(f'File "{shown}" sent nothing for {SILENCE} seconds')
            continue
        if block:
            writer_seen, size = True, size + len(block)
            if size > STREAM_LIMIT:
                raise OSError(f'File "{shown}" is not a plain file and sends more than {STREAM_LIMIT >> 20} MB')
            blocks.append(block)
        elif fifo and not writer_seen and not waited:
            # A FIFO reads as ended both when its writer has closed it and
            # when none has come yet; the latter gets a short wait.
            waited = True
            waiting.poll(FIRST_WRITER_WAIT * 1000)
        else:
            return b"".join(blocks)


# ---------------------------------------------------------------------------
# The verdict.

NOT_ONCE = "reproduces, but does not show the draw was made once: "
VERDICTS = {
    "tick count": NOT_ONCE + "its seed is a tick count of the host's computer, "
                             "so the host could have drawn again until a favourite won.",
    "number": NOT_ONCE + "its seed is a number the host chose, "
                         "so the host could have tried numbers until a favourite won.",
    "no commitment": NOT_ONCE + "no commitment fixed the competitors and the seed's source "
                                "before the seed was known.",
}


def plural(count, what):
    return f"{count} {what}" + ("" if count == 1 else "s")


def commitment_difference(commitment, record):
    def differs(what, committed, drawn):
        return f"the draw's {what}, {drawn}, is not the commitment's, {committed}"
    if record["seed-form"] != commitment["seed-form"]:
        return differs("seed form", commitment["seed-form"], record["seed-form"] or "none")
    count = seed_count(record)
    if commitment["seed-form"] == "numbers" and count != commitment["seed-count"]:
        return f"the draw's seed gives {plural(count, 'number')}, the commitment fixes {commitment['seed-count']}"
    if commitment["seed-form"] == "hex" and count != commitment["seed-count"]:
        return (f"the draw's seed is {plural(count, 'hexadecimal digit')}, "
                f"the commitment fixes {commitment['seed-count']}")
    for key in ("parse-from", "parse-to"):
        if record[key] != commitment[key]:
            return differs(key, quoted(commitment[key]), quoted(record[key]))
    if record["allow-duplicates"] != commitment["allow-duplicates"]:
        yes_no = {True: "yes", False: "no"}
        return differs("allow-duplicates", yes_no[commitment["allow-duplicates"]], yes_no[record["allow-duplicates"]])
    if record["winners-wanted"] != commitment["winners-wanted"]:
        return differs("winners-wanted", commitment["winners-wanted"], record["winners-wanted"])
    if record["excluded"] != commitment["excluded"]:
        return "the draw's excluded names are not the commitment's"
    for key in ("competitors", "competitors-sha256"):
        if record[key] != commitment[key]:
            return differs(key, commitment[key], record[key])
    return None


def times_difference(commitment, record):
    committed, drawn = commitment["time"], record["time"]
    if not is_valid_time(committed):
        return f"the commitment's time, {committed}, is not a valid UTC time (the draw's is {drawn})"
    if not is_valid_time(drawn):
        return f"the draw's time, {drawn}, is not a valid UTC time (the commitment's is {committed})"
    if committed > drawn:  # one fixed form: the text's order is the times'
        return f"the commitment's time, {committed}, is later than the draw's, {drawn}"
    return None


def winner_line(k, name):
    return '"' + winner_text(k, name) + '"'


def is_backup(record, i):
    """Whether winner line i (from 1) is one of the record's backups: those
    past the count wanted, as many as it says."""
    return record["winners-wanted"] < i <= record["winners-wanted"] + record["backups"]


def check(draw_path, commit_path, seen):
    """The verdict line and the exit status. What was read and loaded goes
    into `seen`, for the detail lines."""
    try:
        data = read_file(draw_path)
    except OSError as error:
        raise NotChecked(f"the draw record {quoted(draw_path)} cannot be read: {error}")
    record = seen["record"] = read_draw_record(data)
    # What the draw history kept of a record too large for it: the draw
    # could be made again, but there is nothing to compare it with.
    if record["winner-lines"]:
        raise NotChecked("the record's winner lines were left out, as the record with them is larger than the draw "
                         "history keeps: its winners cannot be checked")
    folder = folder_of(draw_path)

    # The commitment first: a record that is not the commitment's draw
    # fails whether or not it reproduces.
    named = record["commitment-sha256"] != ""
    path = commit_path if commit_path is not None else folder + record["commitment"]
    found = named and (commit_path is not None or os.path.exists(path))
    name = commit_path if commit_path is not None else record["commitment"]
    if found:
        try:
            data = read_file(path)
        except OSError as error:
            raise NotChecked(f"the commitment {quoted(name)} cannot be read: {error}")
        commitment = seen["commitment"] = read_commitment(data)
        if commitment["fingerprint"] != record["commitment-sha256"]:
            raise NotChecked(f"the commitment {quoted(name)} is not the one the draw record names: its "
                             f"fingerprint is {commitment['fingerprint']}, the record names "
                             f"{record['commitment-sha256']}")
        difference = times_difference(commitment, record) or commitment_difference(commitment, record)
        if difference:
            raise NotChecked(difference)

    # The draw again, from the files as they are now.
    datas, loaded, other_bytes, notes = [], [], None, []
    for i, (name, size, sha256) in enumerate(record["files"], 1):
        which = f"file {i} {quoted(name)}"
        try:
            data = read_file(folder + name)
        except OSError as error:
            raise NotChecked(f"{which} cannot be read: {error}")
        digest = hashlib.sha256(data).hexdigest()
        loaded.append((name, len(data), digest))
        if (len(data), digest) != (size, sha256):
            other_bytes = other_bytes or (f"{which} differs: {size} bytes recorded with SHA-256 {sha256}, "
                                          f"{len(data)} bytes now with SHA-256 {digest}")
            notes.append(f"note: {which} has other bytes than recorded, but gives the same competitors")
        datas.append(data)
    names = competitors_of(datas, record)
    digest = digest_of_names(names)
    if len(names) != record["competitors"] or digest != record["competitors-sha256"]:
        if other_bytes:
            raise NotChecked(other_bytes)
        if len(names) != record["competitors"]:
            raise NotChecked(f"the competitors differ: {record['competitors']} recorded, {len(names)} now")
        raise NotChecked(f"the competitors differ: their SHA-256 is {digest}, "
                         f"{record['competitors-sha256']} recorded")
    seen["files"], seen["notes"] = loaded, notes

    winners = record["winners"]
    again = [(b"%d" % k, name) for k, name in enumerate(draw(names, record), 1)]
    for i in range(max(len(winners), len(again))):
        which = ("backup" if is_backup(record, i + 1) else "winner") + f" line {i + 1}"
        if i >= len(winners):
            raise NotChecked(f"{which} is missing from the record: the draw gives {winner_line(*again[i])}")
        if i >= len(again):
            raise NotChecked(f"{which} of the record, {winner_line(*winners[i])}, is not drawn")
        if winners[i] != again[i]:
            raise NotChecked(f"{which} differs: the record says {winner_line(*winners[i])}, "
                             f"the draw gives {winner_line(*again[i])}")

    if record["seed-rule"] != "text":
        return VERDICTS[record["seed-rule"]], 3
    if not named:
        return VERDICTS["no commitment"], 3
    if not found:
        return NOT_ONCE + f"the commitment it names, {quoted(record['commitment'])}, was not found.", 3
    return "checks out: the winners follow from the committed competitors and this seed.", 0


def detail_lines(seen, status):
    """The lines after the verdict, in the order of docs/record-format.md."""
    record, commitment = seen.get("record"), seen.get("commitment")
    if record is None:
        return []
    out = []
    if status == 0:  # what the check could not show
        out += [f"see for yourself: that the fingerprint {commitment['fingerprint']} was published, where the "
                "host cannot change it, before the seed source could be known",
                f"see for yourself: that the seed as hashed, {quoted(record['seed-hashed'])}, "
                "is what the seed source gave",
                f"the commitment's time, {commitment['time']}, is the host's own word: it proves nothing"]
    out.append("seed as given: " + escaped(record["seed"]))
    if record["seed-rule"] == "text":
        out.append("seed as hashed: " + escaped(record["seed-hashed"]))
    if commitment:
        out += ["seed source: " + escaped(commitment["seed-source"]), "seed form: " + commitment["seed-form"],
                ("seed numbers: %d" if commitment["seed-form"] == "numbers" else "seed length: %d")
                % commitment["seed-count"]]
    out += ["earlier seed: " + escaped(seed) for seed in record["earlier-seed"]]
    if commitment:
        out.append(f"commitment: {commitment['fingerprint']} made {commitment['time']}")
    out += ["draw made: " + record["time"], "competitors: %d" % record["competitors"]]
    if status in (0, 3):  # what was checked
        out += [f"file {i}: {quoted(name)}, {size} bytes, SHA-256 {digest}"
                for i, (name, size, digest) in enumerate(seen["files"], 1)]
        out += [("backup: " if is_backup(record, i) else "winner: ") + winner_text(k, name)
                for i, (k, name) in enumerate(record["winners"], 1)]
    return out + seen.get("notes", [])


def main(argv):
    if len(argv) not in (2, 3) or argv[1].startswith("-"):
        sys.stderr.write("usage: python3 verify.py DRAW [COMMIT]\n")
        return 2
    seen = {}
    try:
        paths = [os.fsencode(arg) for arg in argv[1:]] + [None]
        verdict, status = check(paths[0], paths[1], seen)
    except NotChecked as difference:
        verdict, status = f"does not check out: {difference}", 1
    # A file's name in a message of the reading is given as it is, as the
    # program gives it.
    sys.stdout.reconfigure(encoding="utf-8", errors="surrogateescape")
    print("\n".join([verdict] + detail_lines(seen, status)))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
