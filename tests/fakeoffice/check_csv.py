#!/usr/bin/env python3
"""Compares a CSV file written by a walk with the fake back-office's expected records.

    check_csv.py [--prefix] FILE EXPECTED_JSON

Reads FILE with the csv module, checks the header row and every value of
every row against EXPECTED_JSON (a list of 72-value records), then checks the
bytes themselves (byte-order mark, CR LF, quoting only where needed), which
the csv module alone would let pass. With --prefix FILE may hold the first k
records only, each still complete. Exit 0 and one summary line on a match,
exit 1 and the first difference otherwise.
"""

import argparse
import csv
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fakeoffice import FIELDS, csv_line  # noqa: E402


class Mismatch(Exception):
    pass


def _read_rows(path):
    try:
        with open(path, encoding="utf-8-sig", newline="") as f:
            reader = csv.reader(f)
            rows = []
            for row in reader:
                rows.append((reader.line_num, row))
            return rows
    except OSError as e:
        raise Mismatch(f"cannot read {os.path.abspath(path)}: {e.strerror or e}.")
    except UnicodeDecodeError as e:
        raise Mismatch(f"{os.path.abspath(path)} is not UTF-8 text: {e}.")
    except csv.Error as e:
        raise Mismatch(f"{os.path.abspath(path)} is not readable as CSV: {e}.")


def _load_expected(path):
    try:
        with open(path, encoding="utf-8") as f:
            records = json.load(f)
    except OSError as e:
        raise Mismatch(f"cannot read {os.path.abspath(path)}: {e.strerror or e}.")
    except ValueError as e:
        raise Mismatch(f"{os.path.abspath(path)} is not valid JSON: {e}.")
    for n, record in enumerate(records, 1):
        if len(record) != len(FIELDS):
            raise Mismatch(f"expected record {n} in {path} has {len(record)} values, not 72.")
    return records


def _compare_values(rows, expected, prefix):
    if not rows:
        raise Mismatch("the file holds no header row.")
    line, header = rows[0]
    if header != list(FIELDS):
        for i, name in enumerate(FIELDS):
            got = header[i] if i < len(header) else None
            if got != name:
                raise Mismatch(f"header column {i + 1}: file has {got!r}, expected {name!r}.")
        raise Mismatch(f"header has {len(header)} columns, expected 72.")
    records = rows[1:]
    for n, (line, row) in enumerate(records, 1):
        if n > len(expected):
            raise Mismatch(f"row {n} (ending on line {line}) is more than the {len(expected)} "
                           f"expected records: {row[:3]!r}...")
        if len(row) != len(FIELDS):
            raise Mismatch(f"row {n} (ending on line {line}) has {len(row)} values, expected 72.")
        for name, got, want in zip(FIELDS, row, expected[n - 1]):
            if got != want:
                raise Mismatch(f"row {n} (ending on line {line}), column {name}: "
                               f"file has {got!r}, expected {want!r}.")
    if not prefix and len(records) != len(expected):
        raise Mismatch(f"the file holds {len(records)} records, expected {len(expected)}.")
    return len(records)


def _compare_bytes(path, expected, count):
    with open(path, "rb") as f:
        data = f.read()
    lines = [b"\xef\xbb\xbf" + csv_line(FIELDS).encode("utf-8")]
    lines += [csv_line(r).encode("utf-8") for r in expected[:count]]
    want = b"".join(lines)
    if data == want:
        return
    offset = next((i for i, (a, b) in enumerate(zip(data, want)) if a != b), min(len(data), len(want)))
    # Which line the difference is in: 0 for the byte-order mark and header.
    end, where = 0, 0
    for where, chunk in enumerate(lines):
        end += len(chunk)
        if offset < end:
            break
    place = "the byte-order mark or header line" if where == 0 else f"row {where}"
    raise Mismatch(f"the values match but the bytes differ at offset {offset}, in {place}: "
                   f"file has {data[offset:offset + 24]!r}, expected {want[offset:offset + 24]!r}.")


def main(argv=None):
    parser = argparse.ArgumentParser(description="Check a walk's CSV file against expected.json.")
    parser.add_argument("--prefix", action="store_true",
                        help="FILE may hold only the first records, each complete")
    parser.add_argument("file")
    parser.add_argument("expected_json")
    args = parser.parse_args(argv)
    try:
        expected = _load_expected(args.expected_json)
        count = _compare_values(_read_rows(args.file), expected, args.prefix)
        _compare_bytes(args.file, expected, count)
    except Mismatch as e:
        print(f"MISMATCH {args.file}: {e}")
        return 1
    of = f" of {len(expected)}" if args.prefix else ""
    print(f"OK {args.file}: header and {count}{of} records match.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
