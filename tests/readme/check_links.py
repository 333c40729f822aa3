#!/usr/bin/env python3
"""Every relative link and anchor in Markdown pages resolves.

    check_links.py PAGE_OR_FOLDER...          one line per dead link; status 1 if any
    check_links.py --list PAGE_OR_FOLDER...   the local files and folders the pages link to

A folder stands for the .md files in it. A link resolves when the file or folder
it names exists beside the page, and its #anchor, if any, is the slug GitHub
gives one of the target page's headings. Links with a scheme (https:, mailto:)
are not followed; a link that starts with / is refused, as it breaks wherever
the pages are installed. Hand-written rather than a Markdown library's, since
only links, headings and code (where neither counts) matter here, and Debian's
python3 then suffices.
"""

import os
import re
import sys
from urllib.parse import unquote

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)(?:\s+#+)?\s*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
INLINE_LINK = re.compile(r"\]\(\s*<?([^()<>\s]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)")
HTML_ANCHOR = re.compile(r"<a\s[^>]*(?:id|name)=\"([^\"]+)\"")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose_lines(path):
    """(line number, text) of each line outside fenced code."""
    fence = None
    with open(path, encoding="utf-8") as page:
        for number, line in enumerate(page, 1):
            line = line.rstrip("\n")
            opening = FENCE.match(line)
            if fence:
                if opening and opening.group(1)[0] == fence[0] and len(opening.group(1)) >= len(fence):
                    fence = None
                continue
            if opening:
                fence = opening.group(1)
                continue
            yield number, line


def slug(heading):
    """The anchor GitHub gives a heading: its text as shown, lower case, without
    punctuation but - and _, each space a hyphen."""
    text = CODE_SPAN.sub(lambda m: m.group(2).strip(), heading)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)  # a link shows its text
    text = re.sub(r"<[^>]+>", "", text)                      # so does HTML
    text = re.sub(r"\*+", "", text)                          # emphasis
    text = re.sub(r"[^\w\- ]", "", text.strip().lower())
    return text.replace(" ", "-")


_anchors = {}


def anchors(path):
    """The anchors a page has: its headings' slugs (a repeated one numbered -1, -2, ...)
    and the ids of its HTML anchors."""
    path = os.path.realpath(path)
    if path not in _anchors:
        found, seen = set(), {}
        for _, line in prose_lines(path):
            found.update(HTML_ANCHOR.findall(line))
            heading = HEADING.match(line)
            if heading:
                base = slug(heading.group(2))
                count = seen.get(base, 0)
                seen[base] = count + 1
                found.add(base if count == 0 else f"{base}-{count}")
        _anchors[path] = found
    return _anchors[path]


def links(path):
    """(line number, target) of each link and picture on a page, code left out."""
    for number, line in prose_lines(path):
        reference = REFERENCE.match(line)
        if reference:
            yield number, reference.group(1)
            continue
        for target in INLINE_LINK.findall(CODE_SPAN.sub("", line)):
            yield number, target


def problem(page, target):
    """Why a link is dead, or None when it resolves (or leads off this tree)."""
    if SCHEME.match(target) or target.startswith("//"):
        return None
    if target.startswith("/"):
        return "absolute link (it breaks where the pages are installed)"
    name, _, anchor = target.partition("#")
    destination = os.path.join(os.path.dirname(page), unquote(name)) if name else page
    if not os.path.exists(destination):
        return "no such file or folder"
    if not anchor:
        return None
    if not destination.endswith(".md") or os.path.isdir(destination):
        return "an anchor into something that is not a page"
    if unquote(anchor) not in anchors(destination):
        return f"no heading with the anchor #{anchor} in {os.path.relpath(destination, os.path.dirname(page) or '.')}"
    return None


def local_target(page, target):
    """The file or folder a local link names, as a path from here; None for others."""
    name = target.partition("#")[0]
    if not name or SCHEME.match(target) or target.startswith("/"):
        return None
    return os.path.normpath(os.path.join(os.path.dirname(page), unquote(name)))


def pages(arguments):
    for argument in arguments:
        if os.path.isdir(argument):
            yield from sorted(os.path.join(argument, name) for name in os.listdir(argument) if name.endswith(".md"))
        else:
            yield argument


def dead_links(arguments):
    """'PAGE:LINE: TARGET: why' for each dead link of the pages, in page order."""
    found = []
    for page in pages(arguments):
        for number, target in links(page):
            why = problem(page, target)
            if why:
                found.append(f"{page}:{number}: {target}: {why}")
    return found


def main(argv):
    listing = argv[:1] == ["--list"]
    arguments = argv[1:] if listing else argv
    if not arguments:
        print("usage: check_links.py [--list] PAGE_OR_FOLDER...", file=sys.stderr)
        return 2
    missing = [argument for argument in arguments if not os.path.exists(argument)]
    if missing:
        print(f"no such page or folder: {' '.join(missing)}", file=sys.stderr)
        return 2
    if listing:
        targets = {local_target(page, target) for page in pages(arguments) for _, target in links(page)}
        print("\n".join(sorted(t for t in targets if t)))
        return 0
    found = dead_links(arguments)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
