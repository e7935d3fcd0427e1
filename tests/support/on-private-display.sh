#!/usr/bin/env bash
# Runs a command on a virtual X display of its own and returns the command's status:
#   tests/support/on-private-display.sh COMMAND [ARGUMENTS...]
# Any number of these can start at the same moment. `xvfb-run -a` picks a display number by
# looking for lock files and then starts the server: two runs started together could pick the
# same number, share one server, and the survivor died when the other's server went away.
# Here the server itself claims the number (its lock file is created exclusively) and a
# refused number is simply followed by the next. Numbers start at 100: processes that find
# no DISPLAY (headless tests) fall back to :0, which must never be one of ours.
set -euo pipefail

number_file="$(mktemp)"
server=
trap '[ -n "$server" ] && { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }; rm -f "$number_file"' EXIT

for ((display = 100; display < 1000; display++)); do
    Xvfb ":$display" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" 2>/dev/null &
    server=$!

    # The server writes its number once it accepts connections, or ends if the number is taken.
    while [ ! -s "$number_file" ] && kill -0 "$server" 2>/dev/null; do
        sleep 0.05
    done
    [ -s "$number_file" ] && break
    wait "$server" 2>/dev/null || true
    server=
done
[ -n "$server" ] || { echo "no virtual X display could be started" >&2; exit 1; }

status=0
DISPLAY=":$display" "$@" || status=$?
exit $status
