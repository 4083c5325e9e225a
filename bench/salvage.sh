#!/usr/bin/env bash
# The two costs of salvaging a queue, from the page cache, in one run: spq-cat -format queue (a
# copy of the frames) beside -format raw and `cat` on the raw workload, and -resync on a segment
# of about 1 GB with ten holes of 4 KiB of zeros beside the same segment without them. Builds
# nothing:
#
#   cmake --workflow --preset bench && bench/salvage.sh [build/bench [quick]]
#
# Each command runs seven times, the commands in turns, output to /dev/null; the table shows the
# median run of each and the ratios of medians (the machine is shared: medians, not bests, so
# that one lucky run does not decide). MB/s is the queue file's bytes over wall seconds.
set -euo pipefail
build=${1:-build/bench}
quick=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat_bin=$build/spq-cat
[ -x "$cat_bin" ] || { echo "bench/salvage.sh: no spq-cat in $build" >&2; exit 1; }

scale=1 big_frames=5000000
if [ "$quick" = quick ]; then scale=0.05 big_frames=250000; fi
runs=7

now() { echo "${EPOCHREALTIME/,/.}"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# seconds_of COMMAND...: one run's wall seconds, output to /dev/null; the status is not judged
# (a damaged segment ends with 1).
seconds_of() {
  local t0 t1
  t0=$(now)
  "$@" > /dev/null 2>&1 || true
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

# in_turns NAME FILE ARGS... [-- NAME FILE ARGS...]...: every command once a round, $runs rounds;
# the median seconds of each in medians[NAME].
declare -A medians
in_turns() {
  local -a names=() commands=()
  local current=()
  for word in "$@" --; do
    if [ "$word" = -- ]; then
      names+=("${current[0]}")
      commands+=("$(printf '%q ' "${current[@]:1}")")
      current=()
    else
      current+=("$word")
    fi
  done
  local -A times
  for ((round = 0; round < runs; round++)); do
    for i in "${!names[@]}"; do
      times[$i]+="$(eval "seconds_of ${commands[$i]}") "
    done
  done
  for i in "${!names[@]}"; do
    medians[${names[$i]}]=$(printf '%s\n' ${times[$i]} | median)
  done
}

row() { # LABEL BYTES SECONDS
  printf '%-36s %10.1f %10.3f\n' "$1" "$(echo "$2 / 1000000 / $3" | bc -l)" "$3"
}

echo "bench/salvage.sh: the raw workload" >&2
raw=$work/bench.raw.x.0.log
made=$work/bench.made.x.0.log
read -r _ raw_bytes < <("$build/bench/make_workloads" raw "$made" --scale "$scale")
# A copy: a file just written a frame at a time read slower from the page cache here than a copy
# of it (cat took twice as long), which flatters whatever is measured beside cat.
cp "$made" "$raw"
rm -f "$made"
cat "$raw" > /dev/null
in_turns queue "$cat_bin" -format=queue "$raw" -- raw "$cat_bin" -format=raw "$raw" -- \
  cat cat "$raw"
rm -f "$raw"

echo "bench/salvage.sh: -resync on $big_frames frames with and without ten holes" >&2
clean=$work/bench.clean.x.0.log
holed=$work/bench.holed.x.0.log
read -r _ big_bytes < <("$build/bench/make_workloads" fixed "$made" --count "$big_frames" --size 200)
# Both are copies, for the same reason.
cp "$made" "$clean"
cp "$made" "$holed"
rm -f "$made"
for i in 1 2 3 4 5 6 7 8 9 10; do
  dd if=/dev/zero of="$holed" bs=4096 count=1 seek=$((big_bytes * i / 11 / 4096)) conv=notrunc \
    status=none
done
cat "$clean" "$holed" > /dev/null
in_turns clean "$cat_bin" -resync -format=raw "$clean" -- holed "$cat_bin" -resync -format=raw "$holed" \
  -- clean_queue "$cat_bin" -resync -format=queue "$clean" -- \
  holed_queue "$cat_bin" -resync -format=queue "$holed"
{ "$cat_bin" -resync -format=raw "$holed" 2>&1 > /dev/null || true; } | head -n 2 >&2 || true

echo "spq-cat salvage costs, from the page cache (median of $runs runs, in turns)"
printf '%-36s %10s %10s\n' command MB/s seconds
row "raw: spq-cat -format queue" "$raw_bytes" "${medians[queue]}"
row "raw: spq-cat -format raw" "$raw_bytes" "${medians[raw]}"
row "raw: cat" "$raw_bytes" "${medians[cat]}"
row "1 GB: -resync -format raw, no holes" "$big_bytes" "${medians[clean]}"
row "1 GB: -resync -format raw, 10 holes" "$big_bytes" "${medians[holed]}"
row "1 GB: -resync -format queue, no holes" "$big_bytes" "${medians[clean_queue]}"
row "1 GB: -resync -format queue, 10 holes" "$big_bytes" "${medians[holed_queue]}"
awk -v q="${medians[queue]}" -v r="${medians[raw]}" -v c="${medians[cat]}" \
  -v a="${medians[clean]}" -v b="${medians[holed]}" -v aq="${medians[clean_queue]}" \
  -v bq="${medians[holed_queue]}" 'BEGIN {
    printf "queue: %.3f x cat (target >= 0.5); raw: %.3f x cat\n", c / q, c / r
    printf "resync: holes take %.3f x the time without (raw), %.3f x (queue) (target <= 1.1)\n", b / a, bq / aq }'
