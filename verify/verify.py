#!/usr/bin/env python3
"""Checks a Tombolix draw without Tombolix.

    python3 verify.py DRAW [COMMIT]

DRAW is the draw record; COMMIT the commitment it names, which is otherwise
looked for as the record names it. The competitor files are looked for as
the record names them: beside the record, then from the current folder,
then by their last part beside the record.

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
# Reading a record: only what forums and copies do to text is forgiven (line
# ends, blanks at line ends, empty lines around it, a common indent or quote
# prefix); every other line must be as Tombolix writes it.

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
COMMIT_TITLE = b"Tombolix commitment record"
COMMIT_HEADER = b"""\
# The competitors and options of a draw, fixed before its seed can be known.
# Publish this file and its fingerprint, the SHA-256 of the file as written
# here (LF line ends), before the seed exists. The draw record names it by
# that fingerprint. Values are written as in a draw record. seed-form
# "numbers": the seed's runs of decimal digits, written without leading
# zeros, sorted, each followed by "." and the list ended by "/" (RFC 3797),
# are the text that is hashed; "text": the seed as given is.
""".splitlines()


class NotChecked(Exception):
    """The first difference, in words."""


class RecordLines:
    """A record's lines after the forgiven changes are undone."""

    def __init__(self, data, title, what):
        self.what = what  # "draw record" or "commitment", for messages
        lines = [line.rstrip(b" \t") for line in re.split(rb"\r\n|\r|\n", data)]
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
        raise NotChecked(f"line {self.first_number + i} of the {self.what} is not as Tombolix writes it")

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


def is_count(raw):
    return re.fullmatch(rb"[0-9]{1,18}", raw) is not None


DIGEST = rb"[0-9a-f]{64}"
TIME = rb"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"


def read_values(lines, record, stop_at_winners):
    """Reads the "key: value" lines after the header into `record`, whose
    keys are the ones this kind of record has; a line with another key or a
    value no record holds is refused at once. A repeated key keeps its last
    value. Returns the index after "winners:" (or after the last line)."""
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
        if not colon or key not in (set(record) - {"files", "lines"}) | {"file", "file-size", "file-sha256"}:
            ok = False
        elif key in ("program", "seed-source", "commitment", "seed", "parse-from", "parse-to"):
            ok, record[key] = value is not None, value
        elif key == "excluded":
            ok = value is not None and record[key].append(value) is None
        elif key == "file":
            ok = value is not None and files.append([value, 0, ""]) is None
        elif key in ("time", "commitment-sha256", "competitors-sha256"):
            ok, record[key] = re.fullmatch(TIME if key == "time" else DIGEST, raw) is not None, raw.decode("latin-1")
        elif key == "file-sha256":
            ok = bool(files) and re.fullmatch(DIGEST, raw) is not None
            if ok:
                files[-1][2] = raw.decode()
        elif key in ("file-size", "competitors", "winners-wanted"):
            ok = is_count(raw) and (key != "file-size" or bool(files))
            ok = ok and (key != "winners-wanted" or 1 <= int(raw) <= 99999)
            if ok and key == "file-size":
                files[-1][1] = int(raw)
            elif ok:
                record[key] = int(raw)
        elif key == "allow-duplicates":
            ok, record[key] = raw in (b"yes", b"no"), raw == b"yes"
        elif key == "seed-form" and "seed-source" in record:  # a commitment's
            ok, record[key] = raw in (b"numbers", b"text"), raw.decode("latin-1")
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


def read_draw_record(data):
    lines = RecordLines(data, DRAW_TITLE, "draw record")
    record = new_record(**{"commitment": b"", "commitment-sha256": "", "seed": b"", "seed-rule": ("", 0),
                           "seed-form": ("", 0), "seed-hashed": None, "lines": []})
    heading_at = read_values(lines, record, True)
    # The winners list: its heading, then "k name" per winner.
    for i in range(heading_at, len(lines.lines)):
        line = unescaped(lines.lines[i])
        if line is None:
            lines.refuse(i)
        record["lines"].append(line)

    (rule, rule_at), (form, _) = record["seed-rule"], record["seed-form"]
    if rule in ("number", "tick count"):
        if not is_seed_number(record["seed"]) or form:
            lines.refuse(rule_at)
    elif rule == "text":
        if form and form not in ("numbers", "text"):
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
    written += written_options(record) + [b"winners:"] + [escaped(line).encode() for line in record["lines"]]
    lines.check_written(written)

    if not record["lines"] or not is_heading(record["lines"][0]):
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
    lines = RecordLines(data, COMMIT_TITLE, "commitment")
    record = new_record(**{"seed-source": b"", "seed-form": "numbers"})
    read_values(lines, record, False)
    lines.check_written([COMMIT_TITLE] + COMMIT_HEADER + [
        kv(b"program", escaped(record["program"]).encode()), kv(b"time", record["time"].encode()),
        kv(b"seed-source", escaped(record["seed-source"]).encode()),
        kv(b"seed-form", record["seed-form"].encode())] + written_options(record))
    if not record["files"]:
        raise NotChecked("the commitment names no competitor file")
    record["fingerprint"] = lines.fingerprint()
    return record


# ---------------------------------------------------------------------------
# Seeds: one spelling per seed.

def is_seed_number(seed):
    """Decimal digits only, at most 4294967295."""
    return re.fullmatch(rb"[0-9]+", seed) is not None and int(seed) <= 0xFFFFFFFF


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


def hashed_seed(seed, form):
    """The text whose SHA-256 seeds the draw: for the form "numbers" the
    seed's numbers without leading zeros, sorted, each followed by ".", and
    "/" (RFC 3797), or nothing without a number; else the seed itself."""
    if form != "numbers":
        return seed
    numbers = sorted(int(run) for run in re.findall(rb"[0-9]+", seed))
    return "".join(f"{n}." for n in numbers).encode() + b"/" if numbers else b""


def generator(record):
    """MT19937 in the state the record's seed gives it."""
    if record["seed-rule"] == "text":
        # Python seeds its MT19937 from an integer by init_by_array, with the
        # integer's 32-bit words, least significant first, as the key and the
        # zero words at the top end dropped: exactly the record's rule.
        digest = hashlib.sha256(record["seed-hashed"]).digest()
        return random.Random(int.from_bytes(digest, "little"))
    # A number seeds MT19937 by its classic init_genrand.
    state = [int(record["seed"])]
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
    """The winners, or the window's message when they cannot be drawn."""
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
    return winners


# ---------------------------------------------------------------------------
# Files, looked for as the record names them.

def folder_of(path):
    return path[:path.rfind(b"/") + 1] or b"./"


def find(name, folder):
    """An absolute name as it is; any other first beside the record, then as
    named from the current folder, then by its last part beside the record."""
    if not name or name.startswith(b"/"):
        return name
    for path in (folder + name, name, folder + name[name.rfind(b"/") + 1:]):
        if os.path.exists(path):
            return path
    return folder + name


def read_file(path):
    """The file's bytes; a failure raises OSError with the program's message."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        folder = path[:path.rfind(b"/")] or b"/" if b"/" in path else b"."
        raise OSError("File not found" if os.path.isdir(folder) else "Invalid filename")
    except (NotADirectoryError, OSError) as error:
        if error.errno in (errno.ENOTDIR, errno.ENAMETOOLONG, errno.ELOOP):
            raise OSError("Invalid filename")
        if error.errno in (errno.EACCES, errno.EPERM, errno.EISDIR, errno.ENXIO, errno.EBUSY):
            raise OSError("Access denied")
        raise OSError(error.strerror)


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


def commitment_difference(commitment, record):
    def differs(what, committed, drawn):
        return f"the draw's {what}, {drawn}, is not the commitment's, {committed}"
    if record["seed-form"] != commitment["seed-form"]:
        return differs("seed form", commitment["seed-form"], record["seed-form"] or "none")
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


def check(draw_path, commit_path, details):
    """The verdict line and the exit status; adds the detail lines."""
    try:
        data = read_file(draw_path)
    except OSError as error:
        raise NotChecked(f"the draw record {quoted(draw_path)} cannot be read: {error}")
    record = read_draw_record(data)
    details += ["seed as given: " + escaped(record["seed"])]
    if record["seed-rule"] == "text":
        details += ["seed as hashed: " + escaped(record["seed-hashed"])]
    details += ["draw made: " + record["time"], "competitors: %d" % record["competitors"]]
    folder = folder_of(draw_path)

    # The commitment first: a record that is not the commitment's draw
    # fails whether or not it reproduces.
    named = record["commitment-sha256"] != ""
    found = False
    if named:
        path = commit_path if commit_path is not None else find(record["commitment"], folder)
        found = commit_path is not None or os.path.exists(path)
    name = commit_path if commit_path is not None else record["commitment"]
    if found:
        try:
            data = read_file(path)
        except OSError as error:
            raise NotChecked(f"the commitment {quoted(name)} cannot be read: {error}")
        commitment = read_commitment(data)
        details[-2:-2] = ["seed source: " + escaped(commitment["seed-source"]),
                          "seed form: " + commitment["seed-form"],
                          f"commitment: {commitment['fingerprint']} made {commitment['time']}"]
        if commitment["fingerprint"] != record["commitment-sha256"]:
            raise NotChecked(f"the commitment {quoted(name)} is not the one the draw record names: its "
                             f"fingerprint is {commitment['fingerprint']}, the record names "
                             f"{record['commitment-sha256']}")
        difference = commitment_difference(commitment, record)
        if difference:
            raise NotChecked(difference)

    # The draw again, from the files as they are now.
    datas, other_bytes, notes = [], None, []
    for i, (name, size, sha256) in enumerate(record["files"], 1):
        which = f"file {i} {quoted(name)}"
        try:
            data = read_file(find(name, folder))
        except OSError as error:
            raise NotChecked(f"{which} cannot be read: {error}")
        digest = hashlib.sha256(data).hexdigest()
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
    details += notes

    lines = record["lines"]
    again = lines[:1] + [b"%d %s" % (k, name) for k, name in enumerate(draw(names, record), 1)]
    for i in range(1, max(len(lines), len(again))):
        which = f"winner line {i}"
        if i >= len(lines):
            raise NotChecked(f"{which} is missing from the record: the draw gives {quoted(again[i])}")
        if i >= len(again):
            raise NotChecked(f"{which} of the record, {quoted(lines[i])}, is not drawn")
        if lines[i] != again[i]:
            raise NotChecked(f"{which} differs: the record says {quoted(lines[i])}, the draw gives {quoted(again[i])}")

    if record["seed-rule"] != "text":
        return VERDICTS[record["seed-rule"]], 3
    if not named:
        return VERDICTS["no commitment"], 3
    if not found:
        return NOT_ONCE + f"the commitment it names, {quoted(record['commitment'])}, was not found.", 3
    return "checks out: the draw reproduces, from a commitment made before its seed.", 0


def main(argv):
    if len(argv) not in (2, 3) or argv[1].startswith("-"):
        sys.stderr.write("usage: python3 verify.py DRAW [COMMIT]\n")
        return 2
    details = []
    try:
        paths = [os.fsencode(arg) for arg in argv[1:]] + [None]
        verdict, status = check(paths[0], paths[1], details)
    except NotChecked as difference:
        verdict, status = f"does not check out: {difference}", 1
    sys.stdout.reconfigure(encoding="utf-8")
    print("\n".join([verdict] + details))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
