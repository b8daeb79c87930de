#!/usr/bin/env python3
"""Writes the reader's guide as plain text for Notepad, from its Markdown.

    python3 scripts/windows/guide-txt.py docs/使用说明.md docs/使用说明.txt
    python3 scripts/windows/guide-txt.py --check docs/使用说明.md docs/使用说明.txt

The text file is what a release zip carries beside Tolvane.exe: UTF-8 with a
byte-order mark (so that every Notepad opens it as UTF-8), CRLF line ends, no
Markdown marks, tables turned into aligned lists, lines wrapped to a width a
console-sized Notepad window shows whole. Only the Markdown the guide uses is
read: headings, paragraphs, one-line "-" and "1." items, fenced code at the
line start, pipe tables, inline code, bold, links and HTML comments (dropped:
they hold notes for the maintainers). With --check nothing is written: the status is 1 when the text
file is not what the Markdown gives now, so CI can tell a guide edited on one
side only. Standard library only.
"""

import re
import sys
import unicodedata

WIDTH = 76
# Characters a line may not start with, and may not end with (the usual
# Chinese line-breaking rule), so that wrapping never strands punctuation.
NO_START = set("，。、；：！？）】』」》〉’”…·%,.;:!?)]}")
NO_END = set("（【『「《〈‘“([{")


def width_of(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def is_wide(c):
    return unicodedata.east_asian_width(c) in "WF"


def has_cjk(text):
    return any(is_wide(c) for c in text)


# Inline marks -----------------------------------------------------------

CODE_SPAN = re.compile(r"`([^`]+)`")
LINK = re.compile(r"\[([^\]]+)\]\(([^)]+)\)")
KEEP_OPEN = "\x01"  # marks a span the wrapper keeps on one line
KEEP_CLOSE = "\x02"


def inline(text, quote=True):
    """Plain text of one Markdown line: code spans bare (in 「」 when they hold
    Chinese and `quote`, so that a quoted message or file name stands apart
    from the sentence; the brackets take the place of the spaces around it),
    bold marks dropped, a link as its text (and its address when it leads
    outside the guide)."""
    pieces = []
    last = 0
    for m in CODE_SPAN.finditer(text):
        before = plain_marks(text[last:m.start()])
        code = m.group(1)
        bracketed = quote and has_cjk(code)
        if bracketed:
            before = before.rstrip(" ")
        pieces.append(before)
        shown = "「" + code + "」" if bracketed else code
        pieces.append(KEEP_OPEN + shown + KEEP_CLOSE if width_of(shown) <= 40 else shown)
        last = m.end()
        if bracketed:
            while last < len(text) and text[last] == " ":
                last += 1
    pieces.append(plain_marks(text[last:]))
    return "".join(pieces)


def plain_marks(text):
    # Bold may span a code span, so its marks are dropped one by one.
    text = text.replace("**", "")

    def link(m):
        target = m.group(2)
        return m.group(1) + ("（" + target + "）" if re.match(r"https?://", target) else "")

    return LINK.sub(link, text)


# Wrapping ---------------------------------------------------------------

def tokens(text):
    """Splits text into pieces between which a line may break: each
    character beyond ASCII alone (Chinese breaks anywhere, and “”…→ must stay
    separate for the punctuation rule), each run of ASCII non-space characters
    (a word, an option, an address), each space, and each kept span whole."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == KEEP_OPEN:
            j = text.index(KEEP_CLOSE, i)
            out.append(text[i + 1:j])
            i = j + 1
        elif c == " ":
            out.append(" ")
            i += 1
        elif ord(c) > 0x7F:
            out.append(c)
            i += 1
        else:
            j = i
            while j < len(text) and text[j] not in " " + KEEP_OPEN and ord(text[j]) <= 0x7F:
                j += 1
            out.append(text[i:j])
            i = j
    return out


def wrap(text, first_prefix, next_prefix, width=WIDTH):
    parts = tokens(text)
    lines = []
    line = first_prefix
    room = width - width_of(first_prefix)
    empty = True
    for k, part in enumerate(parts):
        if part == " " and empty:
            continue
        w = width_of(part)
        fits = w <= room
        # Keep closing punctuation with what it closes, opening with what it opens.
        if fits and part and all(c in NO_END for c in part) and k + 1 < len(parts):
            fits = w + width_of(parts[k + 1]) <= room
        if not fits and part and all(c in NO_START for c in part):
            fits = True  # a little past the width rather than a line starting with "，"
        if not fits and not empty:
            lines.append(line.rstrip())
            line = next_prefix
            room = width - width_of(next_prefix)
            empty = True
            if part == " ":
                continue
        line += part
        room -= w
        empty = False
    lines.append(line.rstrip())
    return lines


# Blocks -----------------------------------------------------------------

def drop_comments(source):
    # A line that holds only a comment goes with its line end.
    source = re.sub(r"(?m)^[ \t]*<!--.*?-->[ \t]*\n", "", source, flags=re.S)
    return re.sub(r"<!--.*?-->", "", source, flags=re.S)


def table_lines(rows):
    # "\|" is a pipe inside a cell.
    cells = [[c.strip().replace("\\|", "|") for c in re.split(r"(?<!\\)\|", row.strip().strip("|"))]
             for row in rows]
    header, body = cells[0], [r for r in cells[2:]]
    keys = [inline(r[0], quote=False).replace(KEEP_OPEN, "").replace(KEEP_CLOSE, "") for r in body]
    key_width = max(width_of(k) for k in keys) + 2
    out = []
    for key, row in zip(keys, body):
        text = inline(row[1]) if len(row) > 1 else ""
        for name, value in zip(header[2:], row[2:]):
            if value:
                text += ("；" if text else "") + inline(name) + "：" + inline(value)
        if key_width <= 24:
            first = "  " + key + " " * (key_width - width_of(key))
            out += wrap(text, first, " " * (2 + key_width))
        else:
            out.append("  " + key)
            out += wrap(text, "      ", "      ")
    return out


def convert(source):
    lines = drop_comments(source).replace("\r\n", "\n").split("\n")
    out = []
    i = 0

    def blank():
        if out and out[-1] != "":
            out.append("")

    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            blank()
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                code = lines[i]
                # A message of the program (it starts in Chinese) may wrap; a command may not.
                if code and is_wide(code[0]):
                    out += wrap(code, "    ", "    ")
                else:
                    out.append(("    " + code).rstrip())
                i += 1
            i += 1
            blank()
            continue
        heading = re.match(r"(#{1,6})\s+(.*)", line)
        if heading:
            level, title = len(heading.group(1)), inline(heading.group(2))
            title = title.replace(KEEP_OPEN, "").replace(KEEP_CLOSE, "")
            blank()
            if level == 1:
                out += [title, "=" * width_of(title)]
            elif level == 2:
                blank()
                out += [title, "-" * width_of(title)]
            else:
                out.append("【" + title + "】")
            out.append("")
            i += 1
            continue
        if line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(lines[i])
                i += 1
            blank()
            out += table_lines(rows)
            blank()
            continue
        bullet = re.match(r"(\s*)(- |\d+\. )(.*)", line)
        if bullet:
            mark = "-" if bullet.group(2) == "- " else bullet.group(2).strip()
            first = "  " + mark + " "
            out += wrap(inline(bullet.group(3)), first, " " * len(first))
            i += 1
            # A list ends at a blank line; the guide's items are one line each.
            if i < len(lines) and lines[i].strip() == "":
                blank()
            continue
        if line.strip() == "":
            blank()
            i += 1
            continue
        paragraph = [line.strip()]
        i += 1
        while i < len(lines) and lines[i].strip() and not re.match(r"(#|```|\||\s*- |\s*\d+\. )", lines[i]):
            prev, nxt = paragraph[-1], lines[i].strip()
            # Chinese lines join without a space; English words keep one.
            joiner = " " if not is_wide(prev[-1]) and not is_wide(nxt[0]) else ""
            paragraph[-1] = prev + joiner + nxt
            i += 1
        out += wrap(inline(paragraph[0]), "", "")
        blank()
    while out and out[-1] == "":
        out.pop()
    return "\ufeff" + "\r\n".join(out) + "\r\n"


def main(argv):
    check = "--check" in argv
    args = [a for a in argv[1:] if a != "--check"]
    if len(args) != 2:
        sys.stderr.write("usage: guide-txt.py [--check] GUIDE.md GUIDE.txt\n")
        return 2
    with open(args[0], encoding="utf-8") as f:
        text = convert(f.read())
    data = text.encode("utf-8")
    if check:
        try:
            with open(args[1], "rb") as f:
                current = f.read()
        except OSError as e:
            sys.stderr.write(f"{args[1]}: {e.strerror}\n")
            return 1
        if current != data:
            sys.stderr.write(f"{args[1]} is not what {args[0]} gives: run "
                             f"python3 scripts/windows/guide-txt.py {args[0]} {args[1]}\n")
            return 1
        return 0
    with open(args[1], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
