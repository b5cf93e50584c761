#!/usr/bin/env python3
"""Makes the pseudo-translation "en@pseudo" from the catalogue template: every text accented and
lengthened by 40 %, between brackets, so that a window shows at a glance which text is not
translated (no accents), which is cut (no closing bracket) and where a longer language would not
fit. Placeholders, mnemonic letters, line breaks, markup and key sequences stay as they are.

Usage: make_pseudo_translation.py TEMPLATE.pot OUT.po"""
import math
import re
import sys

ACCENTED = str.maketrans(
    "abcdeghiklnorstuwyzABCDEGHIKLNORSTUWYZ",
    "áƀçđéĝĥíķĺñöŕšŧüŵýžÅƁÇĐÉĜĤÎĶĹÑØŔŠŦÛŴÝŽ",
)
# Kept as they stand: printf and numbered placeholders, a mnemonic and its letter, entities, tags.
KEPT = re.compile(
    r"%(?:\d+\$)?[-+ #0']*\d*(?:\.\d+)?(?:hh|h|ll|l|z)?[diouxXcs%]"
    r"|%\d{1,2}|%n|&&|&\w|&[a-z]+;"
    r"|</?(?:a|b|i|p|br|ul|ol|li|tt|code|em|strong|span|html|body|h\d)\b[^>]*>"
)
# A key sequence ("Ctrl+Shift+O", "Alt+Return") must stay one that Qt can read.
SHORTCUT = re.compile(r"^(?:(?:Ctrl|Shift|Alt|Meta)\+)+\w+$")
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\"}


def pseudo_line(line):
    if not line.strip():
        return line
    ending = "\r" if line.endswith("\r") else ""
    line = line[: len(line) - len(ending)]
    parts, at = [], 0
    for kept in KEPT.finditer(line):
        parts.append(line[at : kept.start()].translate(ACCENTED))
        parts.append(kept.group(0))
        at = kept.end()
    parts.append(line[at:].translate(ACCENTED))
    padding = "·" * math.ceil(len(line) * 0.4)
    return "".join(parts) + " " + padding + ending


def pseudo(text):
    # A text that starts or ends with line breaks keeps them outside the brackets, as gettext
    # wants a translation to start and end as its original does.
    core = text.strip("\r\n")
    if not core or SHORTCUT.match(core):
        return text
    start = text.index(core)
    lines = "\n".join(pseudo_line(line) for line in core.split("\n"))
    return text[:start] + "[" + lines + "]" + text[start + len(core) :]


def unquote(literal):
    body = literal.strip()[1:-1]
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), body)


def quote(text):
    escaped = text.replace("\\", "\\\\").replace('"', '\\"')
    escaped = escaped.replace("\n", "\\n").replace("\t", "\\t").replace("\r", "\\r")
    return '"' + escaped + '"'


def entries(lines):
    """Yields dicts of keyword -> text (msgctxt, msgid, msgid_plural) for each entry."""
    entry, keyword = {}, None
    for line in lines + [""]:
        line = line.rstrip("\n")
        if line.startswith('"') and keyword:
            entry[keyword] += unquote(line)
            continue
        match = re.match(r"^(msgctxt|msgid_plural|msgid|msgstr(?:\[\d+\])?) (\".*\")$", line)
        if match:
            keyword = match.group(1)
            entry[keyword] = unquote(match.group(2))
            continue
        keyword = None
        if not line.strip() and "msgid" in entry:
            yield entry
            entry = {}


HEADER = (
    "Project-Id-Version: lumoshelf\n"
    "PO-Revision-Date: 2026-12-14 00:00+0000\n"
    "Last-Translator: made by make_pseudo_translation.py\n"
    "Language-Team: none\n"
    "Language: en@pseudo\n"
    "MIME-Version: 1.0\n"
    "Content-Type: text/plain; charset=UTF-8\n"
    "Content-Transfer-Encoding: 8bit\n"
    "Plural-Forms: nplurals=2; plural=(n != 1);\n"
)


def main():
    template, output = sys.argv[1], sys.argv[2]
    with open(template, encoding="utf-8") as source:
        found = list(entries(source.readlines()))
    out = ['msgid ""', "msgstr " + quote(HEADER), ""]
    for entry in found:
        if not entry["msgid"]:
            continue
        if "msgctxt" in entry:
            out.append("msgctxt " + quote(entry["msgctxt"]))
        out.append("msgid " + quote(entry["msgid"]))
        if "msgid_plural" in entry:
            out.append("msgid_plural " + quote(entry["msgid_plural"]))
            out.append("msgstr[0] " + quote(pseudo(entry["msgid"])))
            out.append("msgstr[1] " + quote(pseudo(entry["msgid_plural"])))
        else:
            out.append("msgstr " + quote(pseudo(entry["msgid"])))
        out.append("")
    with open(output, "w", encoding="utf-8") as target:
        target.write("\n".join(out))


if __name__ == "__main__":
    main()
