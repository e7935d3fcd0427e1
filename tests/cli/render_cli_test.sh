#!/usr/bin/env bash
# Runs the built renderer the way people run it: exit codes, files left behind, and
# what goes to which stream. Usage: render_cli_test.sh path/to/sorvendal-render
set -euo pipefail

render="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Exit code of a command, without letting set -e end the script.
status_of() { set +e; "$@"; local code=$?; set -e; return_code=$code; }

# The demo renders without a display and leaves the four promised files.
"$render" --demo --out-dir "$work/demo" --report "$work/demo/report.json" --snapshot "$work/demo/editor.png" \
    > "$work/demo.out" 2> "$work/demo.err" || fail "the demo exited with $?"
for name in demo-dry.wav demo-processed.wav report.json editor.png; do
    [ -s "$work/demo/$name" ] || fail "the demo did not write $name"
done
grep -q "demo-processed.wav: 20.0 s stereo at 48000 Hz" "$work/demo.out" || fail "no summary line: $(cat "$work/demo.out")"
if grep -q $'\r' "$work/demo.err"; then fail "a progress bar was drawn into a pipe"; fi

# A damaged input: exit 1, one line on standard error, no output file at all.
head -c 100000 "$work/demo/demo-dry.wav" > "$work/cut.wav"
status_of "$render" "$work/cut.wav" -o "$work/out.wav" > "$work/cut.out" 2> "$work/cut.err"
[ "$return_code" -eq 1 ] || fail "a truncated input exited with $return_code"
[ "$(wc -l < "$work/cut.err")" -eq 1 ] || fail "expected one error line, got: $(cat "$work/cut.err")"
[ -z "$(ls -A "$work" | grep -v -e '^demo' -e '^cut')" ] || fail "files left behind: $(ls -A "$work")"

# A batch goes on past a bad file: the good one is written, the bad one named last, exit 1.
status_of "$render" "$work/demo/demo-dry.wav" "$work/cut.wav" --out-dir "$work/batch" --jobs 2 \
    > "$work/batch.out" 2> "$work/batch.err"
[ "$return_code" -eq 1 ] || fail "a batch with a bad file exited with $return_code"
[ "$(ls "$work/batch")" = "demo-dry.wav" ] || fail "the batch wrote: $(ls -A "$work/batch")"
[ "$(tail -n 1 "$work/batch.err")" = "sorvendal-render: 1 of 2 files failed: cut.wav" ] \
    || fail "the batch's last line: $(tail -n 1 "$work/batch.err")"

# A usage error exits with 2; --help with 0.
status_of "$render" "$work/demo/demo-dry.wav" --depth loud -o "$work/out.wav" 2> /dev/null
[ "$return_code" -eq 2 ] || fail "a malformed option exited with $return_code"
status_of "$render" "$work/demo/demo-dry.wav" --jobs 0 --out-dir "$work/none" 2> /dev/null
[ "$return_code" -eq 2 ] || fail "--jobs 0 exited with $return_code"
"$render" --help | grep -q "^Usage: sorvendal-render" || fail "--help shows no usage"

# On a terminal the progress is one bar redrawn in place.
if command -v script > /dev/null; then
    script -qec "'$render' '$work/demo/demo-dry.wav' -o '$work/tty.wav'" /dev/null > "$work/tty.log"
    grep -q $'\r.*\\[#' "$work/tty.log" || fail "no progress bar on a terminal"
fi

echo "render command line: all checks passed"
