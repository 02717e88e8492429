"""Compares the registry of a Wine prefix with a copy of its files taken before: prints each
value (or key without values) that mentions the program and was not there before, and each
change under Software\\QtProject, whose settings every Qt program of the user shares; exits with
1 when there is one. HKLM is system.reg, HKCU user.reg.

    python3 wine_registry.py BEFORE_FOLDER AFTER_FOLDER
"""
import os
import re
import sys

HIVES = (("HKLM", "system.reg"), ("HKCU", "user.reg"))
SHARED = "software\\qtproject"


def read_hive(path):
    """The keys of a registry file: {key: {value line, ...}}, each key's time left out."""
    keys = {}
    values = None
    with open(path, encoding="utf-8", errors="replace") as hive:
        # A value's data may go on over lines that end in a backslash.
        text = re.sub(r"\\\n\s*", "", hive.read())
    for line in text.splitlines():
        header = re.match(r"^\[(.*)\]( \d+)?$", line)
        if header:
            values = keys.setdefault(header.group(1).replace("\\\\", "\\"), set())
        elif values is not None and line and not line.startswith(("#", ";")):
            values.add(line)
    return keys


def main():
    before_folder, after_folder = sys.argv[1:3]
    found = []
    for hive, name in HIVES:
        before = read_hive(os.path.join(before_folder, name))
        after = read_hive(os.path.join(after_folder, name))
        for key in sorted(after):
            new = after[key] - before.get(key, set())
            if key not in before and not after[key]:
                new = {"(the key)"}
            found += [f"{hive}\\{key}: {value}" for value in sorted(new)
                      if "pimbrake" in (key + value).lower()]
        for key in sorted(set(before) | set(after)):
            if key.lower().startswith(SHARED) and before.get(key) != after.get(key):
                found.append(f"{hive}\\{key}: {sorted(before.get(key, ['(no key)']))}"
                             f" became {sorted(after.get(key, ['(no key)']))}")
    for line in found:
        print(line)
    return 1 if found else 0


sys.exit(main())
