#!/usr/bin/env python3
"""Writes one mapping of many keys of one kind, for timing key lookups.

Usage: keys.py KIND COUNT OUTPUT

KIND is one of:
  string           key0: x, key1: x, ...
  float            0.5: x, 1.5: x, ...
  string-sequence  ? [key0]
                   : x
  float-sequence   ? [0.5]
                   : x

Every key differs from the others, so that each is looked up and added once.
"""
import sys

LINES = {
    "string": "key{}: x\n",
    "float": "{}.5: x\n",
    "string-sequence": "? [key{}]\n: x\n",
    "float-sequence": "? [{}.5]\n: x\n",
}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in LINES:
        sys.exit(__doc__)
    line = LINES[sys.argv[1]]
    with open(sys.argv[3], "w", encoding="utf-8") as out:
        out.write("".join(line.format(i) for i in range(int(sys.argv[2]))))


if __name__ == "__main__":
    main()
