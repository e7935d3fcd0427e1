#!/usr/bin/env bash
# Batch throughput of the offline renderer: the same files rendered one at a time and
# several at a time, timed as a whole batch from the command line. It prints figures and
# asserts nothing; they mean something only while nothing else runs on the machine.
#
# Usage: batch_throughput.sh path/to/sorvendal-render [FILES [RUNS [JOBS...]]]
#   FILES  inputs in the batch, each the 20 s stereo 48 kHz demo input (default 8)
#   RUNS   timed runs per job count; the median is shown (default 3)
#   JOBS   the --jobs values to compare, the first being the baseline (default 1 2)
set -euo pipefail

render="$1"
files="${2:-8}"
runs="${3:-3}"
jobs_list=("${@:4}")
[ "${#jobs_list[@]}" -gt 0 ] || jobs_list=(1 2)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$render" --demo --out-dir "$work/demo" --quiet
inputs=()
for i in $(seq 1 "$files"); do
    cp "$work/demo/demo-dry.wav" "$work/input-$i.wav"
    inputs+=("$work/input-$i.wav")
done
audio_seconds=$(( files * 20 ))

now() { date +%s.%N; }

echo "Batch of $files files, 20 s stereo at 48000 Hz each ($audio_seconds s of audio), $(nproc) cores"
baseline=""
for jobs in "${jobs_list[@]}"; do
    times=()
    for run in $(seq 1 "$runs"); do
        rm -rf "$work/out"
        start=$(now)
        "$render" "${inputs[@]}" --out-dir "$work/out" --jobs "$jobs" --quiet
        end=$(now)
        times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
    done

    median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
    [ -n "$baseline" ] || baseline="$median"
    awk -v jobs="$jobs" -v t="$median" -v base="$baseline" -v audio="$audio_seconds" -v all="${times[*]}" 'BEGIN {
        printf "  --jobs %-3s %6.2f s, %5.1fx real time, %4.2fx the throughput of --jobs %s  (median; runs: %s s)\n",
               jobs, t, audio / t, base / t, "'"${jobs_list[0]}"'", all
    }'
done
