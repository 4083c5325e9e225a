#!/usr/bin/env bash
# Measures spq-check's throughput against reading the same file with cat, both from the page
# cache: the median of five runs of each, taken in turns, in MB/s (10^6 bytes). Builds nothing:
#
#   cmake --workflow --preset bench && bench/check.sh [build/bench [quick]]
#
# bench/run calls it after the listing's table.
set -euo pipefail
build=${1:-build/bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { echo "${EPOCHREALTIME/,/.}"; }

median() { sort -g | sed -n 3p; }

run() { # name count payload_bytes
  local name=$1 count=$2 size=$3
  local file="$work/bench.$name.m.0.log"
  "$build/bench/make_workloads" fixed "$file" --count "$count" --size "$size" >/dev/null
  local bytes
  bytes=$(stat -c %s "$file")
  cat "$file" >/dev/null # into the page cache
  "$build/spq-check" "$file" >/dev/null
  local check_times=() cat_times=()
  for _ in 1 2 3 4 5; do
    local t0 t1
    t0=$(now); "$build/spq-check" "$file" >/dev/null; t1=$(now)
    check_times+=("$(echo "$t1 - $t0" | bc -l)")
    t0=$(now); cat "$file" >/dev/null; t1=$(now)
    cat_times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  local t_check t_cat
  t_check=$(printf '%s\n' "${check_times[@]}" | median)
  t_cat=$(printf '%s\n' "${cat_times[@]}" | median)
  printf '%-12s %8d frames of %8d B %8.1f MB  spq-check %8.1f MB/s   cat %8.1f MB/s   %5.1f%%\n' \
    "$name" "$count" "$size" "$(echo "$bytes / 1000000" | bc -l)" \
    "$(echo "$bytes / 1000000 / $t_check" | bc -l)" "$(echo "$bytes / 1000000 / $t_cat" | bc -l)" \
    "$(echo "100 * $t_cat / $t_check" | bc -l)"
  rm -f "$file"
}

if [ "${2:-}" = quick ]; then
  run small 20000 200
  run large 10 8388608
else
  run small 1000000 200
  run tiny 1000000 32
  run large 300 8388608
fi
