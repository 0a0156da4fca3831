#!/usr/bin/env python3
"""Checks that Python's configparser reads every shipped language file.

configparser is stricter than the program's reader: it refuses duplicate sections
and keys that differ only in letter case (it lowercases keys), and it interpolates
"%" in values. Every value is read back so that interpolation errors show too.
Usage: check-languages.py <languages folder>
"""
import configparser
import pathlib
import sys


def check(path):
    parser = configparser.ConfigParser()
    with open(path, encoding="utf-8") as handle:
        parser.read_file(handle, source=str(path))
    count = 0
    for section in parser.sections():
        for key in parser.options(section):
            parser.get(section, key)
            count += 1
    return count


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "Languages")
    files = sorted(p for p in folder.iterdir() if p.suffix.lower() in (".lang", ".default"))
    if not files:
        print(f"no language files in {folder}", file=sys.stderr)
        return 1
    failed = False
    for path in files:
        try:
            print(f"{path.name}: {check(path)} keys")
        except (configparser.Error, UnicodeDecodeError) as error:
            print(f"{path.name}: {error}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
