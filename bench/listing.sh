#!/usr/bin/env bash
# Measures the listing's throughput against reading the same file with cat, both from the page
# cache, and prints MB/s and messages/s. Build the release preset first:
#
#   cmake --workflow --preset release && bench/listing.sh [build/release]
set -euo pipefail
build=${1:-build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() { # best of three wall-clock runs of "$@" with stdout to /dev/null
  local best=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null
    t1=$(date +%s.%N)
    local t
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  echo "$best"
}

run() { # name count payload_bytes kind flags...
  local name=$1 count=$2 size=$3 kind=$4
  shift 4
  local file="$work/bench.$name.m.0.log"
  "$build/bench/make_workload" "$file" "$count" "$size" "$kind"
  local bytes
  bytes=$(stat -c %s "$file")
  cat "$file" >/dev/null
  local t_cat t_dump
  t_cat=$(seconds cat "$file")
  t_dump=$(seconds "$build/spq-dump" -file "$file" "$@")
  printf '%-28s %8d msgs %7.1f MB  spq-dump %8.1f MB/s %10.0f msg/s   cat %8.1f MB/s\n' \
    "$name $*" "$count" "$(echo "$bytes / 1000000" | bc -l)" \
    "$(echo "$bytes / 1000000 / $t_dump" | bc -l)" "$(echo "$count / $t_dump" | bc -l)" \
    "$(echo "$bytes / 1000000 / $t_cat" | bc -l)"
  rm -f "$file"
}

run raw-small 1000000 200 raw
run raw-large 200 4194304 raw
run json-small 1000000 200 json
run json-small 1000000 200 json -pretty=false
run json-large 50 4194304 json
