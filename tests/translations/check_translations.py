#!/usr/bin/env python3
"""Runs lupdate over the program's sources into a scratch copy of each .ts file
and fails on every message that is not translated to the end: one that is new
in the sources, one marked unfinished, and one whose source text has vanished
from the sources (its translation would be dead weight, or a changed text's
stale one).

    check_translations.py <lupdate> <source list file> <ts file>...
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def unfinished(ts_path):
    """(context, source, what) for each message of ts_path not translated to the end."""
    found = []
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name", "")
        for message in context.iter("message"):
            source = message.findtext("source", "")
            translation = message.find("translation")
            kind = translation.get("type", "") if translation is not None else "missing"
            if kind in ("vanished", "obsolete"):
                found.append((name, source, "no longer in the sources"))
            elif kind == "unfinished":
                found.append((name, source, "not translated"))
            elif translation is None or not (
                (translation.text or "").strip()
                or any((form.text or "").strip() for form in translation.iter("numerusform"))
            ):
                found.append((name, source, "empty translation"))
    return found


def main():
    lupdate, source_list, *ts_files = sys.argv[1:]
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        for ts_file in ts_files:
            copy = pathlib.Path(scratch) / pathlib.Path(ts_file).name
            shutil.copyfile(ts_file, copy)
            run = subprocess.run(
                [lupdate, "-locations", "none", "@" + source_list, "-ts", str(copy)],
                capture_output=True, text=True)
            # lupdate warns of texts it cannot take (tr() on a variable, an
            # unknown class); those would never be translated.
            warnings = [line for line in (run.stdout + run.stderr).splitlines()
                        if "warning" in line.lower() or "error" in line.lower()]
            if run.returncode != 0 or warnings:
                print(f"FAIL: lupdate on {ts_file} (status {run.returncode}):", file=sys.stderr)
                print(run.stdout + run.stderr, file=sys.stderr)
                failures += 1
                continue
            for context, source, what in unfinished(copy):
                print(f"FAIL: {pathlib.Path(ts_file).name}: [{context}] {what}: {source!r}",
                      file=sys.stderr)
                failures += 1
    if failures:
        print(f"{failures} message(s) to translate; bring the files up to date with "
              "'cmake --build <build folder> --target update_translations', which "
              "also drops vanished texts, then translate what is marked unfinished.", file=sys.stderr)
        return 1
    print(f"OK: every message of {len(ts_files)} file(s) is translated")
    return 0


if __name__ == "__main__":
    sys.exit(main())
