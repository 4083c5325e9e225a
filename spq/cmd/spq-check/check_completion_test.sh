#!/usr/bin/env bash
# Checks the bash completion of spq-check: each case is a command line whose last word is being
# completed, and the replies expected, sorted, separated by spaces.
set -u
source "$(dirname "$0")/spq-check.bash-completion" || exit 1
cd "$(mktemp -d)" || exit 1
trap 'rm -rf "$PWD"' EXIT
mkdir sub
touch a.orders.create.1.log b.orders.create.2.log a.orders.create.1.pos notes.txt sub/c.x.y.z.log

failures=0
check() { # "words..." "want"
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _spq_check
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
  if [[ $got != "$2" ]]; then
    echo "FAIL: completing '$1': got '$got', want '$2'"
    failures=$((failures + 1))
  fi
}

check "spq-check -" "-j -json -live -pos -r -version"
check "spq-check -j" "-j -json"
check "spq-check " "a.orders.create.1.log b.orders.create.2.log sub"
check "spq-check sub/" "sub/c.x.y.z.log"
check "spq-check -pos " "a.orders.create.1.pos sub"
check "spq-check -pos = a" "a.orders.create.1.pos"
check "spq-check -pos=a" "-pos=a.orders.create.1.pos"
check "spq-check -j " ""
check "spq-check -j 4 -r b" "b.orders.create.2.log"
check "spq-check -json = " "false true"
check "spq-check -live=t" "-live=true"
check "spq-check -pos a.orders.create.1.pos -live " "a.orders.create.1.log b.orders.create.2.log sub"
check "spq-check a.orders.create.1.log -" ""
check "spq-check a.orders.create.1.log b" "b.orders.create.2.log"
check "spq-check -- -" ""
exit $((failures > 0))
