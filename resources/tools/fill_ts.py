#!/usr/bin/env python3
"""Fills the unfinished messages of a Qt .ts file from a glossary.

    fill_ts.py [--refresh] <file.ts> <glossary.tsv>

The glossary holds one "source TAB translation" pair a line; "\\n", "\\t" and "\\\\" stand
for a line break, a tab and a backslash; lines starting with "#" are comments. Every
message marked unfinished whose source text is in the glossary gets that translation;
with --refresh, finished messages are brought in line with the glossary too.

The file is edited in place and only inside the translations that change, so the rest
keeps lupdate's layout. Prints the messages that still lack a translation and exits
with 1 when there are any.
"""
import html
import re
import sys

PLACEHOLDER = re.compile(r"%(?:n|L?[1-9][0-9]?)")
MESSAGE = re.compile(r"(<message(?P<attrs>[^>]*)>)(?P<body>.*?)(</message>)", re.S)
TRANSLATION = re.compile(r"<translation(?P<attrs>[^>]*?)(?:/>|>(?P<text>.*?)</translation>)", re.S)
SOURCE = re.compile(r"<source>(.*?)</source>", re.S)
CONTEXT = re.compile(r"<context>\s*<name>(.*?)</name>", re.S)


def unescape_field(text):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text) and text[i + 1] in "nt\\":
            out.append({"n": "\n", "t": "\t", "\\": "\\"}[text[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def placeholders(text):
    return sorted(PLACEHOLDER.findall(text))


def load_glossary(path):
    entries = {}
    problems = []
    with open(path, encoding="utf-8") as fh:
        for number, raw in enumerate(fh, 1):
            line = raw.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            if "\t" not in line:
                problems.append("%s:%d: no TAB between source and translation" % (path, number))
                continue
            source, translation = (unescape_field(part) for part in line.split("\t", 1))
            if not translation:
                problems.append("%s:%d: empty translation" % (path, number))
            elif placeholders(source) != placeholders(translation):
                problems.append("%s:%d: placeholders differ from the source's" % (path, number))
            elif source.count("\n") != translation.count("\n"):
                problems.append("%s:%d: line breaks differ from the source's" % (path, number))
            elif source in entries and entries[source] != translation:
                problems.append("%s:%d: a second, different translation" % (path, number))
            else:
                entries[source] = translation
    return entries, problems


def escape(text):
    # The same escapes as lupdate writes.
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&apos;"))


def fill(ts_text, glossary, refresh):
    filled = 0
    missing = []
    contexts = [(m.start(), html.unescape(m.group(1))) for m in CONTEXT.finditer(ts_text)]

    def context_at(pos):
        name = ""
        for start, ctx in contexts:
            if start > pos:
                break
            name = ctx
        return name

    def replace(match):
        nonlocal filled
        body = match.group("body")
        source_match = SOURCE.search(body)
        tr_match = TRANSLATION.search(body)
        if not source_match or not tr_match:
            return match.group(0)
        attrs = tr_match.group("attrs")
        if "vanished" in attrs or "obsolete" in attrs:
            return match.group(0)
        unfinished = "unfinished" in attrs
        source = html.unescape(source_match.group(1))
        translation = glossary.get(source)
        if translation is None:
            if unfinished:
                missing.append((context_at(match.start()), source))
            return match.group(0)
        if not unfinished and not refresh:
            return match.group(0)
        if 'numerus="yes"' in match.group("attrs"):
            indent = "\n            "
            new = "<translation>%s<numerusform>%s</numerusform>\n        </translation>" % (
                indent, escape(translation))
        else:
            new = "<translation>%s</translation>" % escape(translation)
        if new == tr_match.group(0):
            return match.group(0)
        filled += 1
        body = body[:tr_match.start()] + new + body[tr_match.end():]
        return match.group(1) + body + match.group(4)

    return MESSAGE.sub(replace, ts_text), filled, missing


def main(argv):
    refresh = "--refresh" in argv
    args = [a for a in argv if a != "--refresh"]
    if len(args) != 2:
        sys.stderr.write(__doc__)
        return 2
    ts_path, glossary_path = args
    glossary, problems = load_glossary(glossary_path)
    for p in problems:
        sys.stderr.write("warning: %s (entry skipped)\n" % p)
    with open(ts_path, encoding="utf-8") as fh:
        text = fh.read()
    text, filled, missing = fill(text, glossary, refresh)
    with open(ts_path, "w", encoding="utf-8", newline="\n") as fh:
        fh.write(text)
    print("%s: %d translation(s) filled from %s" % (ts_path, filled, glossary_path))
    if missing:
        sys.stderr.write("%d text(s) still need a translation; add them to %s and run again:\n"
                         % (len(missing), glossary_path))
        for ctx, source in missing:
            sys.stderr.write("  [%s] %s\n" % (ctx, source.replace("\n", "\\n")))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
