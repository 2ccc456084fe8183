#!/usr/bin/python3
"""Every symbol that a shared library exports is named in the interface headers it offers.

usage: exported_symbols_test.py LIBRARY HEADER_FOLDER...
A helper that leaves a library by mistake can take the place of another module's function of
the same name, or be taken over by one. Prints each symbol that no header names and exits 1.
"""
import os
import re
import subprocess
import sys


def header_words(folders):
    words = set()
    for folder in folders:
        for name in os.listdir(folder):
            if name.endswith((".h", ".hpp")):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    words.update(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", f.read()))
    return words


def without_templates(text):
    """The name without its template arguments: std::vector<int>::push_back -> std::vector::push_back."""
    out, depth = [], 0
    for c in text:
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out)


def qualified_name(symbol):
    """The demangled symbol's qualified name, without parameters, ABI tags or kind words."""
    for kind in ("typeinfo name for ", "typeinfo for ", "vtable for ", "VTT for ", "guard variable for "):
        if symbol.startswith(kind):
            symbol = symbol[len(kind):]
    symbol = without_templates(symbol.replace("[abi:cxx11]", ""))
    return symbol.split("(", 1)[0].strip().split(" ")[-1]


def unnamed_exports(library, words):
    listing = subprocess.run(["nm", "-D", "--defined-only", "-C", library], check=True, capture_output=True,
                             text=True).stdout
    unnamed = []
    for line in listing.splitlines():
        fields = line.split(" ", 2)
        if len(fields) < 3:
            continue
        symbol = fields[2]
        parts = [part.lstrip("~") for part in qualified_name(symbol).split("::")]
        if parts[0] in ("std", "__gnu_cxx") or not all(part in words for part in parts):
            unnamed.append(symbol)
    return unnamed


def main():
    library, folders = sys.argv[1], sys.argv[2:]
    unnamed = unnamed_exports(library, header_words(folders))
    for symbol in unnamed:
        print("exported but named in no interface header:", symbol)
    print("%s: %d exported symbols named in no interface header" % (os.path.basename(library), len(unnamed)))
    return 1 if unnamed else 0


if __name__ == "__main__":
    sys.exit(main())
