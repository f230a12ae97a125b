#!/usr/bin/env python3
"""Reads the archive's JSON files as another program would: Python's json module over strict
UTF-8.

Arguments come in threes, FILE KEY HEX. Each FILE must be UTF-8 throughout and one JSON object
of string values, each name once, every text a string of characters (no half of a surrogate
pair); unless KEY is "-", the field KEY must hold the text whose UTF-8 bytes are HEX.
Exit status 1 with a line per file that fails, 2 for bad arguments."""

import json
import sys


def unique(pairs):
    names = [name for name, _ in pairs]
    if len(set(names)) != len(names):
        raise ValueError("a name given twice")
    return dict(pairs)


def check(path, key, hexed):
    with open(path, encoding="utf-8", errors="strict") as f:
        obj = json.load(f, object_pairs_hook=unique)
    if not isinstance(obj, dict):
        raise ValueError("not an object")
    for name, value in obj.items():
        if not isinstance(value, str):
            raise ValueError(f"{name!r} is not a text")
        name.encode("utf-8")
        value.encode("utf-8")
    if key == "-":
        return
    if key not in obj:
        raise ValueError(f"no field {key!r}")
    want = bytes.fromhex(hexed)
    got = obj[key].encode("utf-8")
    if got != want:
        raise ValueError(f"{key!r} holds {got!r}, not {want!r}")


def main(args):
    if not args or len(args) % 3:
        print("usage: json_readback.py FILE KEY HEX...", file=sys.stderr)
        return 2
    failed = False
    for path, key, hexed in zip(args[0::3], args[1::3], args[2::3]):
        try:
            check(path, key, hexed)
        except (OSError, ValueError, UnicodeError) as e:
            print(f"{path}: {e}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
