#!/usr/bin/env bash
# Sorvendal against a peer bass enhancer through one LV2 host (sorvendal-lv2-bench), both at
# their defaults on the same signal, alternating in one run so that both see the same machine.
# Each figure is the median (and range) of REPS runs of the thread's CPU time per second of
# audio at 48 kHz.
# It prints figures and asserts nothing; they mean something only while nothing else runs.
#
# Usage: lv2_peer_comparison.sh [BENCH [LV2_DIR [REPS [SECONDS]]]]
#   BENCH    the host (default build/benchmarks/sorvendal-lv2-bench)
#   LV2_DIR  the folder holding the Sorvendal.lv2 bundle to time
#            (default build/Sorvendal_artefacts/Release/LV2)
#   REPS     runs per plug-in and block size (default 5)
#   SECONDS  timed audio per run, after 2 s of warm-up (default 20)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/benchmarks/sorvendal-lv2-bench}"
lv2_dir="$(cd "${2:-$root/build/Sorvendal_artefacts/Release/LV2}" && pwd)"
reps="${3:-5}"
seconds="${4:-20}"
lock=/tmp/sorvendal-cpu.lock

sorvendal=https://sorvendal.audio/plugins/sorvendal
peer=http://calf.sourceforge.net/plugins/BassEnhancer

[ -x "$bench" ] || { echo "no host at $bench: build the sorvendal-lv2-bench target (needs liblilv-dev)" >&2; exit 1; }
[ -d "$lv2_dir/Sorvendal.lv2" ] || { echo "no Sorvendal.lv2 in $lv2_dir: build Sorvendal_LV2" >&2; exit 1; }

# The peer is needed only here, never by the build or the tests.
if ! dpkg-query -W -f='${Status}' calf-plugins 2>/dev/null | grep -q "install ok installed"; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    echo "Installing calf-plugins for the comparison"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends calf-plugins >/dev/null
fi

# Only the build's folder and the system's: no other copy of Sorvendal can be picked up.
export LV2_PATH="$lv2_dir:/usr/lib/lv2"

field() { sed -n "s/.*[[:space:]]$1=\([^[:space:]]*\).*/\1/p"; }
# median, min and max of a column of figures
stats() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'; }

measure() { # uri block -> appends ms/s to the file named after the plug-in and block
    local line
    line="$(flock "$lock" "$bench" "$1" --block "$2" --seconds "$seconds")"
    case "$1" in
        "$sorvendal")
            [[ "$(echo "$line" | field bundle)" == "file://$lv2_dir/Sorvendal.lv2/" ]] \
                || { echo "loaded the wrong Sorvendal: $line" >&2; exit 1; }
            echo "$line" | field cpu_ms_per_s >>"$work/sorvendal-$2" ;;
        *) echo "$line" | field cpu_ms_per_s >>"$work/peer-$2" ;;
    esac
    echo "$line" >>"$work/log"
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

blocks=(64 512 4096)
echo "LV2 host, 48000 Hz stereo, $seconds s timed per run, median of $reps; $(nproc) cores; $(date -u '+%F %T UTC')"
echo "Sorvendal: $lv2_dir/Sorvendal.lv2   peer: $peer"
for block in "${blocks[@]}"; do
    for rep in $(seq 1 "$reps"); do
        # The order swaps every run, so a drift in the machine's speed hits both alike.
        if (( rep % 2 )); then measure "$sorvendal" "$block"; measure "$peer" "$block"
        else measure "$peer" "$block"; measure "$sorvendal" "$block"; fi
    done
done

echo "One run of each (check: both change the sound, Sorvendal's output aligned by its latency):"
grep -m1 "$sorvendal" "$work/log" | tr ' ' '\n' | grep -E '^(latency|out_vs_in_db|change_vs_in_db|process_cpu_ms_per_s)=' | paste -sd' ' | sed 's/^/  Sorvendal: /'
grep -m1 "$peer" "$work/log" | tr ' ' '\n' | grep -E '^(latency|out_vs_in_db|change_vs_in_db|process_cpu_ms_per_s)=' | paste -sd' ' | sed 's/^/  peer:      /'
echo
printf '%6s  %14s %7s %15s  %14s %7s %15s  %s\n' block "Sorvendal ms/s" "x rt" "(min-max)" "peer ms/s" "x rt" "(min-max)" "Sorvendal/peer"
for block in "${blocks[@]}"; do
    read -r s s_min s_max < <(stats <"$work/sorvendal-$block")
    read -r p p_min p_max < <(stats <"$work/peer-$block")
    awk -v b="$block" -v s="$s" -v s1="$s_min" -v s2="$s_max" -v p="$p" -v p1="$p_min" -v p2="$p_max" \
        'BEGIN { printf "%6d  %14.3f %7.1f %15s  %14.3f %7.1f %15s  %.2f\n", b, s, 1000 / s,
                 sprintf("(%.2f-%.2f)", s1, s2), p, 1000 / p, sprintf("(%.2f-%.2f)", p1, p2), s / p }'
done
