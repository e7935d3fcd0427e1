#!/usr/bin/python3
"""Runs Clang's front end over the plug-in's and tools' own sources, with the flags the GCC
build used (from BUILD/compile_commands.json). Apple builds compile with Clang only, so a
GCC-only construct would otherwise first fail on a Mac.

    scripts/clang-syntax-check.py [BUILD]        (default: build)
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

project = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(project, "build"))
ours = tuple(os.path.join(project, d) + os.sep for d in ("source", "tools"))

# GCC's options that Clang does not take, or that only matter when writing an object.
dropped_with_value = {"-o", "-MF", "-MT", "-MQ"}
dropped = {"-c", "-MD", "-MMD"}


def clang_command(entry):
    arguments = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    kept, skip = [], False
    for argument in arguments[1:]:
        if skip:
            skip = False
        elif argument in dropped_with_value:
            skip = True
        elif argument not in dropped and not argument.startswith("-flto"):
            kept.append(argument)
    return ["clang++", *kept, "-fsyntax-only", "-Wno-unknown-warning-option"]


def check(entry):
    result = subprocess.run(clang_command(entry), cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], result.returncode, result.stderr


entries = {}
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    if os.path.abspath(entry["file"]).startswith(ours):
        entries.setdefault(entry["file"], entry)

failed = 0
with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
    for path, status, errors in pool.map(check, entries.values()):
        if status != 0:
            failed += 1
            print(f"{os.path.relpath(path, project)}:\n{errors}")

print(f"Clang's front end: {len(entries) - failed} of {len(entries)} files pass")
sys.exit(1 if failed or not entries else 0)
