#!/usr/bin/env python3
"""Runs a decoder over the toml-test suite: every valid file must decode to its JSON, every
invalid file must be rejected (exit status 1, no crash). Exits 77 when the suite is absent."""
import json
import math
import os
import re
import subprocess
import sys

SKIP = 77


def normalise_date_time(kind, value):
    # Compare date-times as values: one case for the letters, one delimiter, seconds present,
    # fractional seconds without trailing zeros, and `-00:00`/`+00:00` as written.
    value = value.upper().replace(" ", "T")
    match = re.fullmatch(r"(.*?\d\d:\d\d)(:\d\d)?(\.\d+)?(Z|[+-]\d\d:\d\d)?", value)
    if not match:
        return (kind, value)
    head, seconds, fraction, offset = match.groups()
    fraction = (fraction or "").rstrip("0").rstrip(".")
    return (kind, head + (seconds or ":00") + fraction + (offset or ""))


def normalise(value):
    if isinstance(value, dict):
        if set(value) == {"type", "value"} and isinstance(value["value"], str):
            kind, text = value["type"], value["value"]
            if kind == "float":
                number = float(text)
                return ("float", "nan" if math.isnan(number) else number)
            if kind == "integer":
                return ("integer", int(text))
            if kind in ("datetime", "datetime-local", "time-local"):
                return normalise_date_time(kind, text)
            return (kind, text)
        return {key: normalise(item) for key, item in value.items()}
    if isinstance(value, list):
        return [normalise(item) for item in value]
    return value


def run(decoder, path):
    try:
        return subprocess.run([decoder, path], capture_output=True, timeout=20)
    except subprocess.TimeoutExpired:
        return None


def main():
    if len(sys.argv) != 3:
        print("usage: run_toml_test.py DECODER SUITE_DIR", file=sys.stderr)
        return 2
    decoder, suite = sys.argv[1], sys.argv[2]
    listing = os.path.join(suite, "tests", "files-toml-1.1.0")
    if not os.path.isfile(listing):
        print("toml-test suite not found at " + suite + "; skipped")
        return SKIP
    with open(listing, encoding="utf-8") as file:
        names = [line.strip() for line in file if line.strip().endswith(".toml")]
    failures = []
    for name in names:
        path = os.path.join(suite, "tests", name)
        result = run(decoder, path)
        if result is None:
            failures.append(name + ": timed out")
            continue
        if name.startswith("valid/"):
            if result.returncode != 0:
                failures.append(name + ": rejected: " + result.stderr.decode(errors="replace"))
                continue
            with open(path[:-5] + ".json", encoding="utf-8") as file:
                expected = normalise(json.load(file))
            try:
                actual = normalise(json.loads(result.stdout.decode("utf-8")))
            except (ValueError, UnicodeDecodeError) as error:
                failures.append(name + ": bad output: " + str(error))
                continue
            if actual != expected:
                failures.append(name + ": decoded to " + result.stdout.decode(errors="replace"))
        elif result.returncode != 1:
            failures.append(name + ": accepted or crashed (status %d)" % result.returncode)
    for failure in failures:
        print("FAIL " + failure.rstrip())
    print("%d of %d files passed" % (len(names) - len(failures), len(names)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
