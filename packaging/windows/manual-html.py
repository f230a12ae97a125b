#!/usr/bin/env python3
"""The manual as one HTML page, made from README-ru.txt:
  manual-html.py README-ru.txt README-ru.html VERSION

The read-me's own layout is kept: its title (the line above the "===" rule), numbered
sections ("1. ..." at the line's start), paragraphs, and indented lines (commands, tables of
messages) as preformatted blocks."""
import html
import re
import sys


def convert(lines, version):
    title = lines[0].strip()
    body = []
    paragraph = []
    block = []

    def flush():
        if paragraph:
            body.append("<p>" + html.escape(" ".join(paragraph)) + "</p>")
            paragraph.clear()
        if block:
            while block and not block[-1].strip():
                block.pop()
            body.append("<pre>" + html.escape("\n".join(block)) + "</pre>")
            block.clear()

    for line in lines[2:]:  # the title and its rule
        if line.startswith("  ") or (block and not line.strip()):
            if paragraph:
                flush()
            block.append(line[2:])
        elif not line.strip():
            flush()
        elif re.match(r"\d+\. ", line):
            flush()
            body.append("<h2>" + html.escape(line.strip()) + "</h2>")
        else:
            if block:
                flush()
            paragraph.append(line.strip())
    flush()
    return f"""<!DOCTYPE html>
<html lang="ru">
<head>
<meta charset="utf-8">
<title>{html.escape(title)}</title>
<style>
body {{ font-family: Segoe UI, Tahoma, sans-serif; max-width: 46em; margin: 2em auto;
       padding: 0 1em; line-height: 1.45; color: #222; }}
h1 {{ font-size: 1.5em; }}
h2 {{ font-size: 1.2em; margin-top: 1.8em; border-bottom: 1px solid #ccc; }}
pre {{ background: #f4f4f4; padding: 0.6em 0.8em; overflow-x: auto; }}
.version {{ color: #666; }}
</style>
</head>
<body>
<h1>{html.escape(title)}</h1>
<p class="version">Версия {html.escape(version)}</p>
{chr(10).join(body)}
</body>
</html>
"""


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: manual-html.py README-ru.txt README-ru.html VERSION")
    with open(sys.argv[1], encoding="utf-8-sig") as f:
        lines = f.read().splitlines()
    page = convert(lines, sys.argv[3])
    with open(sys.argv[2], "w", encoding="utf-8", newline="\r\n") as f:
        f.write(page)


if __name__ == "__main__":
    main()
