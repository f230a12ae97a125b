#!/usr/bin/env python3
"""Every text the sources mark for the catalogue (text::Tr("..."), N_("...")) has its Russian
entry in src/text/CatalogueEntries.inc, with the same "{}" in it. Lists each text that has none."""
import os
import re
import sys

SOURCE = os.environ.get("KEYDEC_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
CATALOGUE = os.path.join(SOURCE, "src", "text", "CatalogueEntries.inc")

LITERAL = r'"(?:[^"\\\n]|\\.)*"'
# A marked text: Tr( or N_( and one or more adjacent string literals, comments allowed between.
MARKED = re.compile(r'\b(?:Tr|N_)\(\s*((?:' + LITERAL + r'\s*)+)[,)]')


def unescape(literals):
    out = ""
    for lit in re.findall(LITERAL, literals):
        out += bytes(lit[1:-1], "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")
    return out


def marked_texts():
    texts = {}
    for root, _, files in os.walk(os.path.join(SOURCE, "src")):
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8") as f:
                code = f.read()
            for m in MARKED.finditer(code):
                texts.setdefault(unescape(m.group(1)), os.path.relpath(path, SOURCE))
    return texts


def catalogue():
    with open(CATALOGUE, encoding="utf-8") as f:
        code = f.read()
    code = re.sub(r"//[^\n]*", "", code)
    entries = {}
    for m in re.finditer(r"\{\s*((?:" + LITERAL + r"\s*)+),\s*((?:" + LITERAL + r"\s*)+)\}", code):
        english, russian = unescape(m.group(1)), unescape(m.group(2))
        if english in entries:
            raise SystemExit("catalogue: twice: " + repr(english))
        entries[english] = russian
    return entries


def main():
    texts, entries = marked_texts(), catalogue()
    faults = []
    for english, where in sorted(texts.items(), key=lambda t: (t[1], t[0])):
        if english not in entries:
            faults.append(f"{where}: no Russian text for {english!r}")
    for english, russian in entries.items():
        if english.count("{}") != russian.count("{}"):
            faults.append(f"catalogue: {english!r}: the Russian text has other placeholders")
        if re.search("[A-Za-z]{2,}", english) and not re.search("[А-Яа-яЁё]", russian):
            faults.append(f"catalogue: {english!r}: the Russian text has no Russian word")
    for line in faults:
        print(line)
    print(f"{len(texts)} marked texts, {len(entries)} catalogue entries, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
