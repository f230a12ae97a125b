#!/usr/bin/env python3
"""Builds the Windows installer from keydec.wxs with wixl (msitools):
  make-msi.py WXS OUTPUT.msi FOLDER NAME=VALUE...
FOLDER holds the files the .wxs names (wixl takes them by names relative to it); NAME=VALUE
are the variables the .wxs uses.

wixl stores every text of the package's tables in the database's code page and has no way to
set one, so a Russian text would come out empty. Each attribute value that is not plain ASCII
is therefore given to wixl as a placeholder; the database is then set to code page 1251 (the
one Windows uses for Russian) and the tables that hold placeholders are exported, the texts
put in and imported again with msibuild. Every text is read back at the end."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

CODEPAGE = 1251


def run(*args, cwd=None):
    result = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"make-msi.py: {' '.join(args)} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: make-msi.py WXS OUTPUT.msi FOLDER NAME=VALUE...")
    wxs, output, folder, defines = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    with open(wxs, encoding="utf-8") as f:
        source = f.read()
    # Comments are wixl's to skip; the texts are the attribute values outside them.
    texts = {}

    def placeholder(match):
        value = match.group(1)
        if value.isascii():
            return match.group(0)
        value.encode(f"cp{CODEPAGE}")  # a text the code page cannot hold fails here
        token = texts.setdefault(value, f"KEYDECTEXT{len(texts):03d}")
        return f'="{token}"'

    parts = re.split(r"(<!--.*?-->)", source, flags=re.S)
    source = "".join(p if p.startswith("<!--") else re.sub(r'="([^"]*)"', placeholder, p)
                     for p in parts)

    with tempfile.TemporaryDirectory() as work:
        ascii_wxs = os.path.join(work, "keydec.wxs")
        with open(ascii_wxs, "w", encoding="utf-8") as f:
            f.write(source)
        partial = os.path.join(work, "keydec.msi")
        command = ["wixl", "-a", "x64", "-o", partial]
        for d in defines:
            command += ["-D", d]
        run(*command, ascii_wxs, cwd=folder)

        # msibuild imports NAME.idt from the current folder.
        with open(os.path.join(work, "_ForceCodepage.idt"), "w", newline="") as f:
            f.write(f"\r\n\r\n{CODEPAGE}\t_ForceCodepage\r\n")
        run("msibuild", partial, "-i", "_ForceCodepage.idt", cwd=work)
        tables = run("msiinfo", "tables", partial).split()
        for table in tables:
            if table.startswith("_"):
                continue
            exported = run("msiinfo", "export", partial, table)
            if "KEYDECTEXT" not in exported:
                continue
            for value, token in texts.items():
                exported = exported.replace(token, unescape(value))
            with open(os.path.join(work, f"{table}.idt"), "w", encoding="utf-8",
                      newline="") as f:
                f.write(exported)
            run("msibuild", partial, "-i", f"{table}.idt", cwd=work)

        # Every text is in the package, and no placeholder is left.
        everything = "".join(run("msiinfo", "export", partial, t) for t in tables
                             if not t.startswith("_")) + run("msiinfo", "suminfo", partial)
        if "KEYDECTEXT" in everything:
            sys.exit("make-msi.py: a text was left out of the package")
        for value in texts:
            if unescape(value) not in everything:
                sys.exit(f"make-msi.py: the text {value!r} did not reach the package")
        shutil.copyfile(partial, output + ".new")
        os.replace(output + ".new", output)


def unescape(value):
    """An attribute's text as the tables hold it: XML's character references decoded."""
    return (value.replace("&quot;", '"').replace("&lt;", "<").replace("&gt;", ">")
            .replace("&apos;", "'").replace("&amp;", "&"))


if __name__ == "__main__":
    main()
