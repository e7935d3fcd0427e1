#!/usr/bin/python3
"""Runs a program and names the frames of any sanitizer stack trace in its output.

The RealtimeSanitizer runtime prints frames as (module+0xoffset) when it cannot start
a symbolizer; addr2line turns those into functions and lines. The exit code is the
program's own.
"""
import re
import subprocess
import sys

FRAME = re.compile(r"^(\s*#\d+ 0x[0-9a-f]+ +)\((\S+)\+(0x[0-9a-f]+)\)")


def name_of(module, offset):
    try:
        out = subprocess.run(["addr2line", "-f", "-C", "-i", "-e", module, offset],
                             capture_output=True, text=True, timeout=30).stdout.split("\n")
    except (OSError, subprocess.SubprocessError):
        return None
    pairs = [f"{out[i]} {out[i + 1]}" for i in range(0, len(out) - 1, 2) if out[i] and out[i] != "??"]
    return " / ".join(pairs) if pairs else None


def main():
    process = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    for line in process.stdout:
        match = FRAME.match(line)
        if match:
            name = name_of(match.group(2), match.group(3))
            if name:
                line = f"{match.group(1)}{name}  ({match.group(2)}+{match.group(3)})\n"
        sys.stdout.write(line)
        sys.stdout.flush()
    return process.wait()


if __name__ == "__main__":
    sys.exit(main())
