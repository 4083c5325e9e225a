#!/usr/bin/env bash
# spq-cat's throughput beside `jq -c .` on the same payloads and `cat` of the queue file, its peak
# RSS, -tail 20 on a 1 GB file of small frames, and the time a -follow run takes to write out a
# frame once it is whole. All from the page cache, in one run. Builds nothing:
#
#   cmake --workflow --preset bench && bench/cat.sh [build/bench [quick]]
#
# Workloads (bench/make_workloads): small, a million JSON events of 150 to 300 bytes, with the
# same payloads one per line for jq; raw, a million payloads of about 200 bytes that are not JSON.
# spq-cat and cat take turns, five runs each, and jq -c . (which takes some thirty times as long)
# three; the table shows the best run of each, as bench/compare_jq.sh does: on a machine shared
# with other work the best run is the one least disturbed by it. MB/s is input bytes (the queue
# file; jq's newline-separated payloads) over wall seconds. Needs jq and /usr/bin/time (package
# time); bench/run calls it last.
set -euo pipefail
build=${1:-build/bench}
quick=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat_bin=$build/spq-cat
[ -x "$cat_bin" ] || { echo "bench/cat.sh: no spq-cat in $build" >&2; exit 1; }
command -v jq > /dev/null || { echo "bench/cat.sh: jq not found" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench/cat.sh: /usr/bin/time not found (package time)" >&2; exit 1; }

scale=1 tail_frames=5000000
if [ "$quick" = quick ]; then scale=0.02 tail_frames=100000; fi

now() { echo "${EPOCHREALTIME/,/.}"; }
best() { sort -g | head -n 1; }

# time_of COMMAND...: one run, output to /dev/null; its wall seconds in $secs, its peak RSS (KiB)
# in $rss.
time_of() {
  local t0 t1
  t0=$(now)
  /usr/bin/time -f %M -o "$work/rss" "$@" > /dev/null
  t1=$(now)
  rss=$(tail -n 1 "$work/rss")
  secs=$(echo "$t1 - $t0" | bc -l)
}

rows=()
# row LABEL COMMAND BYTES SECONDS RSS_KIB
row() {
  rows+=("$(printf '%-8s %-22s %10.1f %10.3f %10.1f' "$1" "$2" "$(echo "$3 / 1000000 / $4" | bc -l)" \
    "$4" "$(echo "$5 / 1024" | bc -l)")")
}

# measure NAME FILE ARGS...: spq-cat with ARGS and cat, in turns; sets spq_s, cat_s, spq_rss.
measure() {
  local file=$1
  shift
  local spq_times=() cat_times=() peak=0
  cat "$file" > /dev/null
  for _ in 1 2 3 4 5; do
    time_of "$cat_bin" "$@" "$file"
    spq_times+=("$secs")
    ((rss > peak)) && peak=$rss
    time_of cat "$file"
    cat_times+=("$secs")
    cat_rss=$rss
  done
  spq_s=$(printf '%s\n' "${spq_times[@]}" | best)
  cat_s=$(printf '%s\n' "${cat_times[@]}" | best)
  spq_rss=$peak
}

echo "bench/cat.sh: writing the workloads" >&2
small=$work/bench.small.x.0.log
raw=$work/bench.raw.x.0.log
read -r _ small_bytes < <("$build/bench/make_workloads" small "$small" --scale "$scale" --jq "$work/small.jsonl")
read -r _ raw_bytes < <("$build/bench/make_workloads" raw "$raw" --scale "$scale")
jsonl_bytes=$(stat -c %s "$work/small.jsonl")

echo "bench/cat.sh: small workload" >&2
measure "$small" -format=json
row small "spq-cat -format json" "$small_bytes" "$spq_s" "$spq_rss"
row small "cat" "$small_bytes" "$cat_s" "$cat_rss"
json_s=$spq_s json_cat_s=$cat_s
cat "$work/small.jsonl" > /dev/null
jq_times=()
for _ in 1 2 3; do
  time_of jq -c . "$work/small.jsonl"
  jq_times+=("$secs")
done
jq_s=$(printf '%s\n' "${jq_times[@]}" | best)
row small "jq -c ." "$jsonl_bytes" "$jq_s" "$rss"

echo "bench/cat.sh: raw workload" >&2
measure "$raw" -format=raw
row raw "spq-cat -format raw" "$raw_bytes" "$spq_s" "$spq_rss"
row raw "cat" "$raw_bytes" "$cat_s" "$cat_rss"
raw_s=$spq_s raw_cat_s=$cat_s
rm -f "$raw" "$work/small.jsonl"

echo "bench/cat.sh: -tail 20 on a file of $tail_frames frames" >&2
big=$work/bench.tail.x.0.log
"$build/bench/make_workloads" fixed "$big" --count "$tail_frames" --size 200 > /dev/null
big_bytes=$(stat -c %s "$big")
cat "$big" > /dev/null
tail_times=()
for _ in 1 2 3 4 5; do
  time_of "$cat_bin" -tail 20 "$big"
  tail_times+=("$secs")
done
tail_s=$(printf '%s\n' "${tail_times[@]}" | best)
tail_rss=$rss
measure "$big" -format=json
big_json_s=$spq_s big_rss=$spq_rss
rm -f "$big" "$small"

echo "spq-cat beside jq -c . and cat, from the page cache (best of 5 runs; jq: of 3)"
printf '%-8s %-22s %10s %10s %10s\n' workload command MB/s seconds "RSS MiB"
printf '%s\n' "${rows[@]}"
awk -v j="$json_s" -v q="$jq_s" -v c="$json_cat_s" -v jb="$small_bytes" -v qb="$jsonl_bytes" \
  -v r="$raw_s" -v rc="$raw_cat_s" 'BEGIN {
    printf "json: %.1f x jq -c . (target >= 30), %.3f x cat (target >= 0.1)\n", (jb / j) / (qb / q), c / j
    printf "raw: %.3f x cat (target >= 0.25)\n", rc / r }'
printf 'tail: -tail 20 on %.0f MB (%d frames of 200 bytes): %.3f s (target < 0.5), RSS %.1f MiB\n' \
  "$(echo "$big_bytes / 1000000" | bc -l)" "$tail_frames" "$tail_s" "$(echo "$tail_rss / 1024" | bc -l)"
printf 'size: -format json on that file: %.1f MB/s, peak RSS %.1f MiB (%.1f MiB on the small workload)\n' \
  "$(echo "$big_bytes / 1000000 / $big_json_s" | bc -l)" "$(echo "$big_rss / 1024" | bc -l)" \
  "$(echo "${rows[0]}" | awk '{ print $NF }')"
"$build/bench/follow_latency" "$cat_bin" 200
