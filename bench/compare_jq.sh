#!/bin/sh
# Puts prettyJSON's throughput beside that of `jq -S .` on the same payloads: writes the workloads
# of pretty_bench to files, times `jq -S . < file > /dev/null` (best of five runs) and the same
# newline-separated files through prettyJSON, and prints MiB/s for both. Ends with the peak memory
# for rendering one multi-MiB payload.
#
# Usage: bench/compare_jq.sh [path/to/pretty_bench]
# (default build/bench/bench/pretty_bench; build it with the bench preset)
set -eu

bench=${1:-build/bench/bench/pretty_bench}
command -v jq > /dev/null || { echo "jq not found" >&2; exit 1; }
[ -x "$bench" ] || { echo "no pretty_bench at $bench" >&2; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bench" --write_workloads="$dir"

# Best of five wall-clock runs of jq over a file, in MiB/s.
jq_rate() {
  size=$(wc -c < "$1")
  best=
  for _ in 1 2 3 4 5; do
    start=$(date +%s%N)
    jq -S . < "$1" > /dev/null
    end=$(date +%s%N)
    ns=$((end - start))
    if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
  done
  awk -v size="$size" -v ns="$best" 'BEGIN { printf "%.1f", size / (ns / 1e9) / 1048576 }'
}

for workload in small large; do
  file="$dir/$workload.jsonl"
  jq_mib=$(jq_rate "$file")
  ours=$("$bench" --stream="$file")
  ours_mib=${ours%% *}
  awk -v w="$workload" -v jq="$jq_mib" -v ours="$ours_mib" -v line="$ours" 'BEGIN {
    printf "%-6s jq -S . %8.1f MiB/s   prettyJSON %s   (%.1fx)\n", w, jq, line, ours / jq }'
done

echo "peak memory for one payload (peak RSS includes the process itself):"
printf '{}' > "$dir/empty.json"
/usr/bin/time -f "%M" -o "$dir/rss" "$bench" --memory="$dir/empty.json" > /dev/null
echo "  empty payload: peak RSS $(cat "$dir/rss") KiB"
for i in 0 1 2; do
  held=$(/usr/bin/time -f "%M" -o "$dir/rss" "$bench" --memory="$dir/large-$i.json")
  echo "  large-$i: $held; peak RSS $(cat "$dir/rss") KiB"
done
