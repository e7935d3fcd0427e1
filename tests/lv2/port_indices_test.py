#!/usr/bin/env python3
"""Checks the LV2 bundle's port numbering: every port the plug-in had before the key input
keeps its index and symbol (hosts keep values and automation lanes by index), and the key's
two audio inputs come after all of them, marked as a side chain of the main input.

    port_indices_test.py <path to Sorvendal.lv2> <plug-in URI>

With lv2info (Debian package lilv-utils) installed, the bundle is also read the way hosts
read it, through lilv.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# What sessions saved before the key input hold: index -> symbol. Never change a line.
BEFORE_KEY = ["audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "in", "out", "latency", "freeWheeling",
              "enabled", "Depth", "PeakQ", "enrichment", "bypass", "delta", "lowLatency", "keyInput"]
KEY = ["key_in_1", "key_in_2"]


def ports_of(dsp):
    """index -> (symbol, the port's own text) for every port of the description."""
    body = dsp[dsp.index("\tlv2:port [\n"):]
    ports = {}
    for text in re.split(r"\t\] , \[\n", body):
        index = re.search(r"lv2:index (\d+) ;", text)
        symbol = re.search(r'lv2:symbol "([^"]+)" ;', text)
        if index and symbol:
            ports[int(index.group(1))] = (symbol.group(1), text)
    return ports


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    bundle, uri = os.path.abspath(sys.argv[1]), sys.argv[2]
    with open(os.path.join(bundle, "dsp.ttl")) as f:
        dsp = f.read()

    failures = []
    ports = ports_of(dsp)
    wanted = BEFORE_KEY + KEY
    if sorted(ports) != list(range(len(wanted))):
        failures.append(f"the port indices are {sorted(ports)}, not 0 to {len(wanted) - 1}")
    for index, symbol in enumerate(wanted):
        if index in ports and ports[index][0] != symbol:
            failures.append(f"port {index} is \"{ports[index][0]}\", sessions saved before the key input know it as \"{symbol}\"")

    for index in range(len(BEFORE_KEY), len(wanted)):
        text = ports.get(index, ("", ""))[1]
        for needed in ("a lv2:InputPort , lv2:AudioPort ;", "lv2:isSideChain", "lv2:connectionOptional",
                       "pg:group plug:input_group_2 ;"):
            if needed not in text:
                failures.append(f"key port {index} lacks {needed}")
        if "isSideChain" in "".join(ports.get(i, ("", ""))[1] for i in range(len(BEFORE_KEY))):
            failures.append("a port before the key's is marked as a side chain")

    group = re.search(r"plug:input_group_2\n(.*?) \.\n", dsp, re.S)
    if not group or "pg:sideChainOf plug:input_group_1 ;" not in group.group(1) or '"Key"' not in group.group(1):
        failures.append("the key's port group is not named Key and marked pg:sideChainOf the main input group")

    if shutil.which("lv2info"):
        with tempfile.TemporaryDirectory(prefix="sorvendal-lv2info-") as scratch:
            os.symlink(bundle, os.path.join(scratch, os.path.basename(bundle)))
            info = subprocess.run(["lv2info", uri], env=dict(os.environ, LV2_PATH=scratch), capture_output=True, text=True)
            # lilv lists the ports by index: "Port N:" followed by its classes, symbol and properties.
            listed = {}
            for block in re.split(r"\n\tPort ", info.stdout)[1:]:
                number = int(block.split(":", 1)[0])
                symbol = re.search(r"Symbol:\s+(\S+)", block)
                listed[number] = (symbol.group(1) if symbol else "", block)
            if [listed[i][0] for i in sorted(listed)] != wanted:
                failures.append("lilv reads the ports as " + str([listed[i][0] for i in sorted(listed)]) + "\n" + info.stdout + info.stderr)
            for index in range(len(BEFORE_KEY), len(wanted)):
                if "isSideChain" not in listed.get(index, ("", ""))[1]:
                    failures.append(f"lilv shows no side-chain property on port {index}")
    else:
        print("lv2info not installed (Debian package lilv-utils): the description was read as text only")

    for failure in failures:
        print("FAIL " + failure)
    if failures:
        return 1
    print(f"ports 0 to {len(BEFORE_KEY) - 1} keep their indices and symbols; the key's ports {len(BEFORE_KEY)} and "
          f"{len(wanted) - 1} follow as a side chain of the main input")
    return 0


if __name__ == "__main__":
    sys.exit(main())
