"""What a Russian user of keydec is shown, and the Latin words in it that are not a command's
name, an option, a file name or a placeholder. Used by the Linux test under a Russian locale
and by the Wine test, each with its own way of running keydec."""
import re

# Command names and the values options take: typed as they stand, in any language.
COMMAND_WORDS = {
    "keydec", "gui", "summary", "events", "export", "read", "ports", "protocol", "life",
    "archive", "add", "list", "history", "diff", "report", "set", "auto", "txt", "doc", "xls",
    "htm", "check", "crane", "overload", "sensor", "bypass", "control", "relay",
}
# Names of formats and products, written in Latin letters in Russian texts as well.
PROPER_NAMES = {"Word", "Excel", "Windows", "Bluetooth"}
# The summary's own symbols for the load spectrum factors (" Коэф-т распр-я нагрузки ' Kp ' :").
SYMBOLS = {"Kp", "Km"}

WORD = re.compile(r"[A-Za-z][A-Za-z0-9_]*")


def foreign_words(text):
    """The Latin words of `text` that a Russian text should not have."""
    found = []
    text = re.sub(r"'[^'\n]*'", "", text)  # what the user typed, quoted back
    text = re.sub(r'"[a-z_]+"', "", text)  # a JSON key, as the output spells it
    for chunk in text.split():
        # A path, a file name or a variable: "/dev/ttyS0", "demo.512", "%LOCALAPPDATA%\\keydec".
        if re.search(r"[/\\%$~]|\.\w", chunk.strip(".,;:()\"'«»")):
            continue
        for m in WORD.finditer(chunk):
            word = m.group(0)
            before = chunk[: m.start()]
            if before.endswith("-"):  # an option, "--json", "-o"; or "1K-8K", "A1-A8"
                continue
            if word in COMMAND_WORDS or word in PROPER_NAMES or word in SYMBOLS:
                continue
            # Placeholders, variables and abbreviations (IMAGE, KEYDEC_COMn, JSON, UTF),
            # classification codes (A1, C4, T5, 1K) and single letters (N, S, G).
            if re.fullmatch(r"[A-Z][A-Z0-9_]*n?|[A-Z]\d*|\d*[A-Za-z]", word):
                continue
            found.append(word)
    return found


COMMANDS = ["summary", "events", "check", "export", "read", "ports", "protocol", "life", "archive",
            ["archive", "add"], ["archive", "list"], ["archive", "history"], ["archive", "diff"],
            ["archive", "report"], ["archive", "set"], ["archive", "crane"]]


def help_runs():
    """keydec's arguments for every help it has."""
    runs = [["--help"]]
    for c in COMMANDS:
        runs.append((c if isinstance(c, list) else [c]) + ["--help"])
    return runs


def error_runs(image, folder, missing, no_port):
    """keydec's arguments for the messages a user meets most: a name, a path that is not
    there, a folder as the report, a bad option, a bad port, a port that does not open (the
    serial component's box among them), a bad group."""
    return [
        [],
        ["frobnicate"],
        ["summary"],
        ["summary", image, "--jsn"],
        ["summary", image, "extra"],
        ["summary", missing],
        ["export", image, "--table", "summary", "--format", "txt"],
        ["export", image, "--table", "log", "--format", "txt", "-o", "x.txt"],
        ["export", image, "--table", "events", "--format", "pdf", "-o", "x.txt"],
        ["export", image, "--table", "events", "--format", "txt", "-o", folder],
        ["protocol", image, "-o", folder],
        ["read", "--port", "9x", "-o", "k.512"],
        ["read", "--port", "1"],
        ["read", "--port", "1", "-o", folder],
        ["read", "--port", no_port, "-o", "k.512", "--no-archive"],
        ["life", image, "--crane-group", "Z9", "--mechanism-group", "M3"],
        ["life", image, "--crane-group", "A5"],
        ["archive", "frobnicate"],
        ["archive", "history", "00001"],
        ["archive", "report"],
    ]
