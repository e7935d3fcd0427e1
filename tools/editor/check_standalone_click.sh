#!/usr/bin/env bash
# Opens the Standalone app on a virtual X display, clicks the spectrum display twice and
# checks from screenshots that bypass turns on ("BYPASSED" veil) and off again.
#
#   tools/editor/check_standalone_click.sh [path/to/Standalone/Sorvendal] [screenshot-dir]
#
# Needs xvfb-run, xdotool and ImageMagick's import (scripts/install-deps.sh installs them).
set -euo pipefail

app=$(realpath "${1:-build/Sorvendal_artefacts/Release/Standalone/Sorvendal}")
shots=$(realpath -m "${2:-build/standalone-click}")

if [ "${SORVENDAL_UNDER_XVFB:-}" != 1 ]; then
    exec env SORVENDAL_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$app" "$shots"
fi

mkdir -p "$shots"
"$app" > "$shots/app.log" 2>&1 &
app_pid=$!
trap 'kill "$app_pid" 2>/dev/null || true' EXIT

window=""
for _ in $(seq 1 150); do
    window=$(xdotool search --name '^Sorvendal$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "FAIL: the Standalone window never appeared"; exit 1; }
sleep 2

# The editor (715 x 264, 110 % of its 650 x 240 picture, until resized) fills the bottom of the window; the display's
# centre is at editor (326, 120).
eval "$(xdotool getwindowgeometry --shell "$window")"
click_x=$(( X + WIDTH / 2 ))
click_y=$(( Y + HEIGHT - 264 + 132 ))
editor_left=$(( X + (WIDTH - 715) / 2 ))
editor_top=$(( Y + HEIGHT - 264 ))

import -window root "$shots/1-before.png"
xdotool mousemove "$click_x" "$click_y" click 1
sleep 1.5
import -window root "$shots/2-bypassed.png"
xdotool mousemove "$click_x" "$click_y" click 1
sleep 1.5
import -window root "$shots/3-active.png"

/usr/bin/python3 - "$shots" "$editor_left" "$editor_top" <<'PY'
import sys
from PIL import Image

shots, left, top = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])

def veil_letters(name):
    """Light grey pixels inside the display: the "BYPASSED" lettering."""
    im = Image.open(f"{shots}/{name}").convert("RGB")
    x0, y0 = left + int(40 * 1.1), top + int(75 * 1.1)
    x1, y1 = left + int(610 * 1.1), top + int(165 * 1.1)
    count = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            r, g, b = im.getpixel((x, y))
            count += min(r, g, b) > 55 and max(r, g, b) - min(r, g, b) < 20
    return count

counts = [veil_letters(n) for n in ("1-before.png", "2-bypassed.png", "3-active.png")]
print("letter pixels before / after first click / after second click:", counts)
ok = counts[0] < 200 and counts[1] > 2000 and counts[2] < 200
print("PASS" if ok else "FAIL", "- screenshots in", shots)
sys.exit(0 if ok else 1)
PY
