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

NUMBER = rb"0|[1-9][0-9]*"
DIGEST = rb"[0-9a-f]{64}"
TIME = rb"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"
HEADING = rb"Extraction : [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}"


class NotChecked(Exception):
    """The first difference, in words."""


class RecordLines:
    """A record's lines as the writer wrote them, read one after the other."""

    def __init__(self, data, title, header, noun, which):
        self.which = which  # "" for the draw record, "the commitment's " for the other
        lines = re.split(rb"\r\n|\r|\n", data)
        lines = [line.rstrip(b" \t") for line in lines]
        numbered = [(n, line) for n, line in enumerate(lines, 1)]
        while numbered and not numbered[0][1]:
            numbered.pop(0)
        if not numbered:
            raise NotChecked(f"the {noun} is empty")
        first, title_line = numbered[0]
        prefix = re.match(rb"[ \t>]*", title_line).group()
        if title_line[len(prefix):] != title:
            raise NotChecked(f"{which}line {first} is not as Tombolix writes it: it should read "
                             f"\"{title.decode()}\"")
        self.lines = []
        for n, line in numbered:
            if line in (b"", prefix.rstrip(b" \t")):
                line = b""
            elif line.startswith(prefix):
                line = line[len(prefix):]
            else:
                line = b"\n"  # outside the quote: no line of a record, refused when reached
            self.lines.append((n, line))
        while self.lines and self.lines[-1][1] == b"":
            self.lines.pop()
        self.at = 1
        self.title_line = first
        for expected in header:
            if self.line() != expected:
                self.refuse()
            self.at += 1

    def line(self):
        return self.lines[self.at][1] if self.at < len(self.lines) else None

    def refuse(self):
        n = self.lines[self.at][0] if self.at < len(self.lines) else self.lines[-1][0] + 1
        raise NotChecked(f"{self.which}line {n} is not as Tombolix writes it")

    def next_key(self):
        line = self.line()
        return line.partition(b":")[0] if line else None

    def take(self, key, form=None):
        """The value of the line `key: value` that comes next."""
        line = self.line()
        if line is None or not line.startswith(key + b":"):
            self.refuse()
        raw = line[len(key) + 1:]
        if raw and raw[:1] != b" ":
            self.refuse()  # one blank after the colon, none for an empty value
        raw = raw[1:]
        value = unescaped(raw)
        if (value is None or escaped(value).encode() != raw
                or (form is not None and not re.fullmatch(form, raw))):
            self.refuse()
        self.at += 1
        return value

    def take_files_and_facts(self, record):
        record["files"] = []
        while True:
            name = self.take(b"file")
            size = int(self.take(b"file-size", NUMBER))
            record["files"].append((name, size, self.take(b"file-sha256", DIGEST).decode()))
            if self.next_key() != b"file":
                break
        record["excluded"] = []
        while self.next_key() == b"excluded":
            record["excluded"].append(self.take(b"excluded"))
        record["competitors"] = int(self.take(b"competitors", NUMBER))
        record["competitors-sha256"] = self.take(b"competitors-sha256", DIGEST).decode()


def fingerprint(lines):
    """The SHA-256 of a record as written: its lines, each followed by LF."""
    return hashlib.sha256(b"".join(line + b"\n" for _, line in lines)).hexdigest()


def take_options(lines, record):
    record["parse-from"] = lines.take(b"parse-from")
    record["parse-to"] = lines.take(b"parse-to")
    record["allow-duplicates"] = lines.take(b"allow-duplicates", rb"yes|no") == b"yes"
    record["winners-wanted"] = int(lines.take(b"winners-wanted", rb"[1-9][0-9]{0,4}"))


def read_draw_record(data):
    lines = RecordLines(data, DRAW_TITLE, DRAW_HEADER, "draw record", "")
    record = {"program": lines.take(b"program"), "time": lines.take(b"time", TIME).decode(),
              "commitment": None, "commitment-sha256": None, "seed-form": None}
    if lines.next_key() == b"commitment":
        record["commitment"] = lines.take(b"commitment")
        record["commitment-sha256"] = lines.take(b"commitment-sha256", DIGEST).decode()
    seed = record["seed"] = lines.take(b"seed")
    # The rule follows from the seed: a commitment's seed is always text;
    # without one, decimal digits up to 4294967295 are a number (or the
    # window's tick count), anything else text.
    rule = lines.take(b"seed-rule", rb"number|tick count|text").decode()
    is_number = re.fullmatch(rb"[0-9]+", seed) is not None and int(seed) < 2**32
    if (rule == "text") != (record["commitment"] is not None or not is_number):
        lines.at -= 1
        lines.refuse()
    record["seed-rule"] = rule
    if record["commitment"] is not None:
        record["seed-form"] = lines.take(b"seed-form", rb"numbers|text").decode()
    record["seed-hashed"] = None
    if rule == "text":
        problem = seed_problem(seed, record["seed-form"] or "text")
        if problem:
            raise NotChecked(f"the seed {quoted(seed)} {problem}")
        record["seed-hashed"] = lines.take(b"seed-hashed")
        if record["seed-hashed"] != hashed_seed(seed, record["seed-form"] or "text"):
            lines.at -= 1
            lines.refuse()
    take_options(lines, record)
    lines.take_files_and_facts(record)
    if lines.line() != b"winners:":
        lines.refuse()
    lines.at += 1
    if lines.line() is None or not re.fullmatch(HEADING, lines.line()):
        lines.refuse()
    lines.at += 1
    record["winners"] = []
    while lines.line() is not None:
        k = str(len(record["winners"]) + 1).encode()
        line = lines.line()
        # An empty name leaves "k " with its blank dropped at the line's end.
        name = b"" if line == k else unescaped(line[len(k) + 1:])
        if not (line == k or line.startswith(k + b" ")) or name is None or (
                line != k and escaped(name).encode() != line[len(k) + 1:]):
            lines.refuse()
        record["winners"].append(name)
        lines.at += 1
    return record


def read_commitment(data):
    lines = RecordLines(data, COMMIT_TITLE, COMMIT_HEADER, "commitment", "the commitment's ")
    record = {"program": lines.take(b"program"), "time": lines.take(b"time", TIME).decode(),
              "seed-source": lines.take(b"seed-source"),
              "seed-form": lines.take(b"seed-form", rb"numbers|text").decode()}
    take_options(lines, record)
    lines.take_files_and_facts(record)
    if lines.line() is not None:
        lines.refuse()
    record["fingerprint"] = fingerprint(lines.lines)
    return record


# ---------------------------------------------------------------------------
# Seeds: one spelling per seed.

def seed_problem(seed, form):
    """Why a text seed is refused, or None: only printable ASCII words
    separated by single blanks; the form "numbers" needs a number."""
    text = seed.decode("utf-8", "surrogateescape")
    for i, ch in enumerate(text, 1):
        if not ("!" <= ch <= "~" or (ch == " " and 1 < i < len(text) and text[i - 2] != " ")):
            code = ord(ch) if not 0xDC80 <= ord(ch) <= 0xDCFF else ord(ch) - 0xDC00
            return f"holds U+{code:04X} at position {i}, which no seed may hold"
    if form == "numbers" and not re.search(rb"[0-9]", seed):
        return "holds no number"
    return None


def hashed_seed(seed, form):
    """The text whose SHA-256 seeds the draw: for the form "numbers" the
    seed's numbers without leading zeros, sorted, each followed by ".", and
    "/" (RFC 3797); for "text" the seed itself."""
    if form == "text":
        return seed
    numbers = sorted(int(run) for run in re.findall(rb"[0-9]+", seed))
    return "".join(f"{n}." for n in numbers).encode() + b"/"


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

def names_in(data, start, end):
    """The names the markers cut out of a file's lines. A line ends at CR LF,
    LF or CR; byte 26 ends the file. A name is what follows the first `start`
    in its line, up to the first `end` after that; an empty marker stands for
    the line's start or end, and a line without a marker that is set gives
    no name. Nothing is trimmed; an empty name is a name."""
    lines = data.split(b"\x1a", 1)[0].splitlines()  # bytes split only at CR LF, LF, CR
    if start:
        lines = [line.partition(start)[2] for line in lines if start in line]
    if end:
        lines = [line.partition(end)[0] for line in lines if end in line]
    return lines


def competitors_of(datas, record):
    names = []
    for data in datas:
        names += names_in(data, record["parse-from"], record["parse-to"])
    excluded = set(record["excluded"])
    # The first time a name is met keeps its place; a repeated or an
    # excluded name is dropped.
    return [name for name in dict.fromkeys(names) if name not in excluded]


def digest_of_names(names):
    return hashlib.sha256(b"".join(name + b"\n" for name in names)).hexdigest()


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

def find(name, record_path):
    folder = os.path.dirname(record_path)
    text = os.fsdecode(name)
    if not text or os.path.isabs(text):
        return text
    for path in (os.path.join(folder, text), text, os.path.join(folder, os.path.basename(text))):
        if os.path.exists(path):
            return path
    return os.path.join(folder, text)


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        raise OSError("File not found")
    except (PermissionError, IsADirectoryError):
        raise OSError("Access denied")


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


def check(draw_path, commit_path, details):
    """Returns the verdict line and exit status, and adds detail lines."""
    try:
        record = read_draw_record(read_file(draw_path))
    except OSError as error:
        raise NotChecked(f"the draw record {quoted(os.fsencode(draw_path))}: {error}")
    details.append("seed as given: " + escaped(record["seed"]))
    if record["seed-hashed"] is not None:
        details.append("seed as hashed: " + escaped(record["seed-hashed"]))
    commit_line = len(details)
    details.append("draw made: " + record["time"])
    details.append("competitors: %d" % record["competitors"])

    datas, changed = [], []
    for i, (name, size, sha256) in enumerate(record["files"], 1):
        which = f"file {i} {quoted(name)}"
        try:
            data = read_file(find(name, draw_path))
        except OSError as error:
            raise NotChecked(f"{which}: {error}")
        digest = hashlib.sha256(data).hexdigest()
        if len(data) != size:
            changed.append((which, f"{which} differs: {size} bytes in the record, {len(data)} now"))
        elif digest != sha256:
            changed.append((which, f"{which} differs: its SHA-256 is {digest}, the record says {sha256}"))
        datas.append(data)

    names = competitors_of(datas, record)
    digest = digest_of_names(names)
    if len(names) != record["competitors"] or digest != record["competitors-sha256"]:
        if changed:
            raise NotChecked(changed[0][1])
        if len(names) != record["competitors"]:
            raise NotChecked(f"the competitors differ: {record['competitors']} in the record, "
                             f"{len(names)} now (other markers or excluded names?)")
        raise NotChecked(f"the competitors differ: their SHA-256 is {digest}, the record says "
                         f"{record['competitors-sha256']} (other markers or excluded names?)")
    for which, _ in changed:
        details.append(f"note: {which} has other bytes than recorded, but gives the same competitors")

    winners = draw(names, record)
    for k in range(1, max(len(winners), len(record["winners"])) + 1):
        drawn = b"%d %s" % (k, winners[k - 1]) if k <= len(winners) else None
        said = b"%d %s" % (k, record["winners"][k - 1]) if k <= len(record["winners"]) else None
        if said is None:
            raise NotChecked(f"winner line {k} is missing from the record: the draw gives {quoted(drawn)}")
        if drawn is None:
            raise NotChecked(f"winner line {k} of the record, {quoted(said)}, is not drawn")
        if said != drawn:
            raise NotChecked(f"winner line {k} differs: the record says {quoted(said)}, "
                             f"the draw gives {quoted(drawn)}")

    if record["seed-rule"] != "text":
        return VERDICTS[record["seed-rule"]], 3
    if record["commitment"] is None:
        if commit_path is not None:
            raise NotChecked("the draw record names no commitment")
        return VERDICTS["no commitment"], 3
    path = commit_path if commit_path is not None else find(record["commitment"], draw_path)
    try:
        data = read_file(path)
    except OSError:
        if commit_path is not None:
            raise NotChecked(f"the commitment {quoted(os.fsencode(commit_path))}: File not found")
        return NOT_ONCE + f"the commitment it names, {quoted(record['commitment'])}, was not found.", 3
    commitment = read_commitment(data)
    details[commit_line:commit_line] = [
        "seed source: " + escaped(commitment["seed-source"]),
        "seed form: " + commitment["seed-form"],
        f"commitment: {commitment['fingerprint']} made {commitment['time']}"]
    if commitment["fingerprint"] != record["commitment-sha256"]:
        raise NotChecked(f"the commitment's fingerprint is {commitment['fingerprint']}, "
                         f"the draw record says {record['commitment-sha256']}")
    for key in ("seed-form", "parse-from", "parse-to", "allow-duplicates", "winners-wanted",
                "excluded", "competitors", "competitors-sha256"):
        if commitment[key] != record[key]:
            raise NotChecked(f"the draw's {key} is not the commitment's")
    return "checks out: the draw reproduces, from a commitment made before its seed.", 0


def main(argv):
    if len(argv) not in (2, 3) or argv[1].startswith("-"):
        sys.stderr.write("usage: python3 verify.py DRAW [COMMIT]\n")
        return 2
    details = []
    try:
        verdict, status = check(argv[1], argv[2] if len(argv) == 3 else None, details)
    except NotChecked as difference:
        verdict, status = f"does not check out: {difference}", 1
    sys.stdout.reconfigure(encoding="utf-8")
    print("\n".join([verdict] + details))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
