#!/usr/bin/env python3
"""Runs the built LV2 bundle in jalv, headless on a private JACK dummy server, and checks that
the host shows the true value of every control: the defaults after loading, the saved values
after a state restore, and the default knobs again after the "Default" preset, which leaves
Bypass on.

    jalv_controls_test.py <path to Sorvendal.lv2> <plug-in URI>

Exits 77 (skipped) when jalv or jackd is missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
DEFAULTS = {"Depth": 2.8, "PeakQ": 67.0, "enrichment": 42.0, "bypass": 0.0, "delta": 0.0, "lowLatency": 0.0, "keyInput": 0.0}
SAVED = {"Depth": 9.0, "PeakQ": 50.0, "enrichment": 80.0, "bypass": 1.0, "delta": 1.0, "lowLatency": 0.0, "keyInput": 1.0}


def start_jack(env):
    server = subprocess.Popen(["jackd", "--no-realtime", "-n", env["JACK_DEFAULT_SERVER"], "-d", "dummy", "-r", "48000", "-p", "512"],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    # The server is up once a client can see its ports.
    for _ in range(100):
        if server.poll() is not None:
            raise RuntimeError("jackd ended: " + server.stderr.read())
        probe = subprocess.run(["jack_lsp"], env=env, capture_output=True, text=True) if shutil.which("jack_lsp") else None
        if probe is not None and probe.returncode == 0 and "system:" in probe.stdout:
            return server
        if probe is None:
            time.sleep(2.0)
            return server
        time.sleep(0.1)
    raise RuntimeError("jackd did not come up")


def run_jalv(env, uri, commands, extra_args=()):
    """Feeds `commands` to jalv's console, one every so often, and returns every printed
    control reading in order, as a list of {symbol: value} blocks (one per listing)."""
    jalv = subprocess.Popen(["jalv", "-n", "sorvendal-test", *extra_args, uri], env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    time.sleep(3.0)  # instantiation, preparation and the first blocks
    for command in commands:
        jalv.stdin.write(command + "\n")
        jalv.stdin.flush()
        time.sleep(1.0)
    try:
        output, _ = jalv.communicate(timeout=20)  # end of input ends jalv
    except subprocess.TimeoutExpired:
        jalv.kill()
        output, _ = jalv.communicate()

    # jalv prompts with "> " before reading each command: what follows a prompt is one reply.
    blocks = []
    for reply in output.split("> "):
        shown = {}
        for line in reply.splitlines():
            parts = line.strip().split(" = ")
            if len(parts) == 2 and parts[0].isidentifier():
                try:
                    shown[parts[0]] = float(parts[1])
                except ValueError:
                    pass
        if len(shown) > 1:  # a listing, not the echo of one "set"
            blocks.append(shown)
    return blocks, output


def expect(label, shown, wanted, failures):
    for symbol, value in wanted.items():
        if symbol not in shown:
            failures.append(f"{label}: jalv lists no control \"{symbol}\" (it shows {shown})")
        elif abs(shown[symbol] - value) > 1e-3:
            failures.append(f"{label}: {symbol} shows {shown[symbol]:g}, expected {value:g}")
    extra = sorted(set(shown) - set(wanted))
    if extra:
        failures.append(f"{label}: unexpected controls {extra}")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    bundle, uri = os.path.abspath(sys.argv[1]), sys.argv[2]

    missing = [tool for tool in ("jalv", "jackd") if shutil.which(tool) is None]
    if missing:
        print("SKIPPED: " + " and ".join(missing) + " not installed (Debian packages jalv, jackd2)")
        return SKIP
    if not os.path.isdir(bundle):
        print(f"FAIL: no bundle at {bundle}")
        return 1

    with tempfile.TemporaryDirectory(prefix="sorvendal-jalv-") as scratch:
        # Only the bundle under test is visible: no installed copy can stand in for it.
        lv2_dir = os.path.join(scratch, "lv2")
        os.makedirs(lv2_dir)
        os.symlink(bundle, os.path.join(lv2_dir, os.path.basename(bundle)))

        env = dict(os.environ, LV2_PATH=lv2_dir, HOME=scratch, JACK_DEFAULT_SERVER=f"sorvendal-test-{os.getpid()}",
                   JACK_NO_AUDIO_RESERVATION="1")
        env.pop("DISPLAY", None)

        # A saved state as hosts write it: the port values (and the plug-in's own, empty here).
        state_dir = os.path.join(scratch, "state")
        os.makedirs(state_dir)
        ports = " , ".join(f'[ lv2:symbol "{s}" ; pset:value {v} ]' for s, v in SAVED.items())
        with open(os.path.join(state_dir, "state.ttl"), "w") as f:
            f.write("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n\n"
                    f"<> a pset:Preset ;\n\tlv2:appliesTo <{uri}> ;\n\tlv2:port {ports} .\n")

        server = start_jack(env)
        failures = []
        try:
            preset = uri + ":preset1"
            blocks, output = run_jalv(env, uri, ["controls", "Depth = 12", "enrichment = 5", "bypass = 1", "controls",
                                                 "preset " + preset])
            # jalv may list the controls once by itself when it starts; the last three are ours.
            if len(blocks) < 3:
                failures.append("jalv printed fewer listings than asked for:\n" + output)
            else:
                expect("after loading", blocks[-3], DEFAULTS, failures)
                expect("after setting Depth 12, enrichment 5 and Bypass on", blocks[-2],
                       dict(DEFAULTS, Depth=12.0, enrichment=5.0, bypass=1.0), failures)
                # A preset sets the knobs and leaves the switches as they were.
                expect("after the Default preset", blocks[-1], dict(DEFAULTS, bypass=1.0), failures)

            blocks, output = run_jalv(env, uri, ["controls"], ["-l", state_dir])
            if not blocks:
                failures.append("jalv printed no listing after restoring a state:\n" + output)
            else:
                expect("after restoring a saved state", blocks[-1], SAVED, failures)
        finally:
            server.terminate()
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()

    for failure in failures:
        print("FAIL " + failure)
    if failures:
        return 1
    print("jalv shows the true values of all the controls after loading, after a restore and after a preset")
    return 0


if __name__ == "__main__":
    sys.exit(main())
