#!/usr/bin/env python3
"""The demo's trace as a reader of CSV sees it: tarvel-host plays examples/demo.tvs in a fresh
host folder with --trace, and Python's csv module reads the file back.

    read_trace.py TARVEL_HOST TARVEL_DLL PACKAGE_FOLDER DEMO_SCRIPT

Every row has the header's twelve columns; times and speeds are numbers, games whole numbers;
each event is one the README lists; a hit names its caller and a boost its writer; every line
Tarvel logged is in a row whole, as the transcript shows it; and the netcode client's parsed
messages have their class, sender and content in columns of their own. Exit status 0 when all
of that holds, 1 with a line for each fault otherwise.
"""
import csv
import os
import shutil
import subprocess
import sys
import tempfile

HEADER = ["time", "game", "player", "team", "speed", "event", "caller", "plugin", "text",
          "class", "sender", "content"]
EVENTS = {"", "no car", "hit", "boost", "countdown", "on", "off", "log", "match"}


def main():
    host, dll, packages, script = sys.argv[1:5]
    faults = []
    work = tempfile.mkdtemp(prefix="tarvel-trace-")
    try:
        os.makedirs(os.path.join(work, "host", "plugins"))
        shutil.copy(dll, os.path.join(work, "host", "plugins", "Tarvel.dll"))
        trace = os.path.join(work, "demo.csv")
        ran = subprocess.run([host, "--host-folder", os.path.join(work, "host"),
                              "--package-folder", packages, "--script", script,
                              "--trace", trace],
                             capture_output=True, text=True, timeout=120)
        if ran.returncode != 0:
            print(f"read_trace: tarvel-host exited {ran.returncode}: {ran.stderr}")
            return 1
        transcript = ran.stdout.split("\n")
        with open(trace, newline="", encoding="utf-8") as f:
            reader = csv.reader(f)
            header = next(reader)
            rows = [dict(zip(header, fields)) for fields in reader if len(fields) == len(header)]
            f.seek(0)
            widths = [len(fields) for fields in csv.reader(f)]
        if header != HEADER:
            faults.append(f"the header is {header}")
        if any(w != len(HEADER) for w in widths):
            faults.append(f"rows of {sorted(set(widths))} fields")
        last = float("-inf")
        for row in rows:
            time = float(row["time"])
            if time < last:
                faults.append(f"time goes back: {row}")
            last = time
            if not row["game"].isdigit():
                faults.append(f"game is no whole number: {row}")
            if row["speed"] and float(row["speed"]) < 0:
                faults.append(f"a negative speed: {row}")
            if row["event"] not in EVENTS and not row["event"].startswith("game "):
                faults.append(f"an event the README does not list: {row}")
            if row["event"] == "hit" and not row["caller"]:
                faults.append(f"a hit without its caller: {row}")
            if row["event"] == "boost" and row["plugin"] != "Tarvel":
                faults.append(f"a boost without its writer: {row}")
        # Each logged line whole: its lines stand together in the transcript.
        logged = [row for row in rows if row["event"] == "log"]
        for row in logged:
            lines = row["text"].split("\n")
            if not any(transcript[i:i + len(lines)] == lines for i in range(len(transcript))):
                faults.append(f"a logged line not in the transcript as it is: {row['text']!r}")
        parsed = [(r["class"], r["sender"], r["content"]) for r in logged if r["class"]]
        want = [("Tarvel", "Alice", "gg"), ("Tarvel", "NULL", "[x]y"), ("Tarvel", "NULL", "hi")]
        if parsed != want:
            faults.append(f"the parsed messages' fields are {parsed}, not {want}")
        if not any("\n" in r["text"] for r in logged):
            faults.append("no logged line of several lines (the parsed messages' blocks)")
        if sum(1 for r in rows if r["event"] == "hit") < 10:
            faults.append("fewer hits than the demo has")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for fault in faults:
        print(f"read_trace: {fault}")
    if not faults:
        print(f"read_trace: {len(rows)} rows read, {len(logged)} of them logged lines")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
