#!/usr/bin/env python3
"""Includes run downward only.

The tree's layers, from the top: the programs (dxconv/, dxview/, python/,
and any other host program) -> writers/ -> host/ -> the module's public
header.  Inside the module: entry/ -> decoder/ -> stream/.  A quoted include
that names a higher layer, or another program's private folder, fails this
test with the file, the line and the rule it breaks.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')

# Folder -> the include prefixes it may use beside its own files.
MODULE_RULES = {
    "module/entry": ("entry/", "decoder/", "stream/", "dxfilter/"),
    "module/decoder": ("decoder/", "stream/", "dxfilter/"),
    "module/stream": ("stream/", "dxfilter/"),
}
HOST_LIBRARY_RULES = {
    "host": ("host/", "dxfilter/"),
    "writers": ("writers/", "host/", "dxfilter/"),
}
# Prefixes that belong to one program only.
PRIVATE_TO = {"app/": "dxconv"}


def sources():
    for path in ROOT.rglob("*"):
        if path.suffix not in (".h", ".cpp", ".c", ".hpp"):
            continue
        rel = path.relative_to(ROOT)
        if rel.parts[0].startswith("build") or rel.parts[0] == ".git":
            continue
        yield rel


def allowed(rel, target):
    folder = str(rel.parent)
    for rules in (MODULE_RULES, HOST_LIBRARY_RULES):
        for base, prefixes in rules.items():
            if folder == base or folder.startswith(base + "/"):
                # A file of the layer may include its neighbours by bare name.
                return "/" not in target or target.startswith(prefixes)
    for prefix, owner in PRIVATE_TO.items():
        if target.startswith(prefix) and rel.parts[0] != owner:
            return False
    if target.startswith(("entry/", "decoder/", "stream/")):
        # The module's inside is the module's and its own tests'.
        return rel.parts[0] in ("module", "tests", "fuzz", "bench")
    return True


def main():
    faults = []
    for rel in sources():
        for number, line in enumerate((ROOT / rel).read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if match and not allowed(rel, match.group(1)):
                faults.append(f"{rel}:{number}: includes \"{match.group(1)}\" against the layers")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
