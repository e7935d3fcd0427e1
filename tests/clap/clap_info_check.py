#!/usr/bin/python3
"""Runs the public CLAP client, clap-info, on the built .clap and checks what it reports.

    clap_info_check.py CLAP_INFO PLUGIN.clap LATENCY_REFERENCE PARAMETER_TABLE_HEADER

clap-info must exit 0 (it loaded, instantiated and queried the plug-in); its JSON must show the
stereo main ports, every parameter of the table with its true range and default, the host's
bypass flag on Bypass alone, the latency the processor reports to itself at 48 kHz (the rate
clap-info activates at), the tail, and the factory presets through preset discovery. Exits 77
(skipped) when clap-info is not there.
"""
import json
import os
import re
import subprocess
import sys

failures = []


def check(condition, message):
    print(("ok: " if condition else "FAILED: ") + message)
    if not condition:
        failures.append(message)


def run_json(arguments):
    result = subprocess.run(arguments, capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        print(result.stdout[-2000:], result.stderr[-2000:])
    return result.returncode, (json.loads(result.stdout) if result.returncode == 0 else None)


def parameter_table(header):
    """(id, name, minimum, maximum, default) of each row of the table, in order."""
    text = open(header, encoding="utf-8").read()
    row = re.compile(r'\{\s*"(\w+)",\s*"([^"]+)",\s*([-\d.]+)f,\s*([-\d.]+)f,\s*[-\d.]+f,\s*[-\d.]+f,\s*([-\d.]+)f,\s*ValueText::(\w+)')
    return [(m[0], m[1], float(m[2]), float(m[3]), float(m[4]), m[5]) for m in row.findall(text)]


def main():
    clap_info, plugin, reference, header = sys.argv[1:5]
    if not os.access(clap_info, os.X_OK):
        print(f"clap-info SKIPPED: no {clap_info} (get it from the clap-info releases)")
        return 77

    status, info = run_json([clap_info, plugin])
    check(status == 0, f"clap-info exits 0 (got {status})")
    if info is None:
        return 1

    entry = info["plugins"][0]
    descriptor = entry["descriptor"]
    check(descriptor["id"] == "audio.sorvendal.sorvendal", f"the ID is ours ({descriptor['id']})")
    check(descriptor["features"] == ["audio-effect", "equalizer", "mixing", "stereo", "mono"], f"features {descriptor['features']}")

    extensions = entry["extensions"]
    ports = extensions["clap.audio-ports"]
    for direction in ("input", "output"):
        main = ports[f"{direction}-ports"][0]
        check(main["channel-count"] == 2 and main["port-type"] == "stereo" and "CLAP_AUDIO_PORT_IS_MAIN" in main["flags"]["fields"],
              f"the main {direction} port is stereo and main")
    for extra in ports["input-ports"][1:]:
        check("CLAP_AUDIO_PORT_IS_MAIN" not in extra["flags"].get("fields", []), f"the input port '{extra['name']}' is not main")
    check(len(ports["output-ports"]) == 1, "one output port")

    table = parameter_table(header)
    params = extensions["clap.params"]["param-info"]
    check(len(table) > 0 and len(params) == len(table), f"{len(params)} parameters, {len(table)} in the table")
    for (ident, name, minimum, maximum, default, text), param in zip(table, params):
        values = param["values"]
        check(param["name"] == name and abs(values["min"] - minimum) < 1e-6 and abs(values["max"] - maximum) < 1e-6
              and abs(values["default"] - default) < 1e-5,
              f"{ident}: '{param['name']}' {values['min']:g} to {values['max']:g}, default {values['default']:g}")
        check(("bypass" in param["flags"]) == (ident == "bypass"), f"{ident}: bypass flag {'set' if ident == 'bypass' else 'absent'}")
        check(("stepped" in param["flags"]) == (text == "toggle"), f"{ident}: stepped only if a switch")

    lines = subprocess.run([reference], capture_output=True, text=True, timeout=120).stdout.split("\n")
    expected = {int(f[3]) for f in (line.split() for line in lines) if len(f) == 4 and f[0] == "48000" and f[2] == "2"}
    latency = extensions["clap.latency"]["latency"]
    check(len(expected) == 1 and latency in expected, f"latency {latency} at 48 kHz, the processor says {sorted(expected)}")
    tail = extensions["clap.tail"]["tail"]
    check(latency < tail < latency + 48000, f"tail {tail}: the latency and a short ring-out")
    check(extensions["clap.state"]["implemented"] and extensions["clap.state"]["bytes-written"] > 0, "state saves")
    check(extensions["clap.gui"]["api_supported"] == ["x11"], f"editor embeds in X11 ({extensions['clap.gui']['api_supported']})")

    status, discovery = run_json([clap_info, "--preset-discovery", plugin])
    presets = []
    if discovery is not None:
        for provider in discovery["preset-discovery"]["providers"]:
            for location in provider["locations"]:
                presets += [p["name"] for p in location["presets"]]
    check(len(presets) == 7 and presets[0] == "Default", f"preset discovery lists {presets}")

    print("clap-info: all checks passed" if not failures else f"clap-info: {len(failures)} check(s) failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
