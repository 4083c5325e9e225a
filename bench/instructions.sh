#!/usr/bin/env bash
# Instructions per message of the listing on samples of the benchmark workloads, counted by
# callgrind: the figure that stays put on a busy machine, where the wall-clock ones of bench/run
# wander.
#
#   bench/instructions.sh [BUILD_DIR] [BEFORE_BUILD_DIR]
#
# BUILD_DIR is build/bench by default (built beforehand: cmake --workflow --preset bench); with BEFORE_BUILD_DIR the spq-dump
# there is counted on the same samples beside it. The samples are make_workloads' first messages
# (small and raw 20,000, medium 1,000, large its six sorts), written into a temporary folder.
# Needs valgrind.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/bench}" && pwd)
before=""
[ $# -ge 2 ] && before=$(cd "$2" && pwd)
command -v valgrind > /dev/null || { echo "bench/instructions.sh: needs valgrind" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions of one run, stdout to /dev/null.
count() {
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$@" > /dev/null 2> "$work/err"
  awk '/^summary:/ { print $2 }' "$work/out"
}

printf '%-24s %10s %16s' workload messages instructions/msg
[ -n "$before" ] && printf ' %16s %8s' "before" "before÷this"
printf '\n'
for sample in small:0.02 medium:0.05 large:0.3 raw:0.02; do
  kind=${sample%%:*}
  scale=${sample##*:}
  file=$work/bench.$kind.x.0.log
  read -r messages _ < <("$build/bench/make_workloads" "$kind" "$file" --scale "$scale" 2> /dev/null)
  flag_sets=("")
  [ "$kind" = raw ] && flag_sets+=(-pretty=false)
  for flags in "${flag_sets[@]}"; do
    # shellcheck disable=SC2086 # no flag, or one
    this=$(count "$build/spq-dump" $flags -file "$file")
    printf '%-24s %10d %16d' "$kind${flags:+ $flags}" "$messages" $((this / messages))
    if [ -n "$before" ]; then
      # shellcheck disable=SC2086
      earlier=$(count "$before/spq-dump" $flags -file "$file")
      printf ' %16d %8.2f' $((earlier / messages)) "$(awk -v a="$earlier" -v b="$this" 'BEGIN { print a / b }')"
    fi
    printf '\n'
  done
  rm -f "$file"
done
