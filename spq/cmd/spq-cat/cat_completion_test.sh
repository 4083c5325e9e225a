#!/usr/bin/env bash
# Checks the bash completion of spq-cat: each case is a command line whose last word is being
# completed, and the replies expected, sorted, separated by spaces.
set -u
source "$(dirname "$0")/spq-cat.bash-completion" || exit 1
cd "$(mktemp -d)" || exit 1
trap 'rm -rf "$PWD"' EXIT
mkdir sub
touch a.orders.create.1.log b.orders.create.2.log a.orders.create.1.pos notes.txt sub/c.x.y.z.log

failures=0
check() { # "words..." "want"
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _spq_cat
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
  if [[ $got != "$2" ]]; then
    echo "FAIL: completing '$1': got '$got', want '$2'"
    failures=$((failures + 1))
  fi
}

check "spq-cat -" "-0 -follow -format -from-pos -n -offset -tail -version"
check "spq-cat -f" "-follow -format -from-pos"
check "spq-cat " "a.orders.create.1.log b.orders.create.2.log sub"
check "spq-cat -format " "json raw"
check "spq-cat -format = r" "raw"
check "spq-cat -format=j" "-format=json"
check "spq-cat -from-pos " "a.orders.create.1.pos sub"
check "spq-cat -tail " ""
check "spq-cat -follow = " "false true"
check "spq-cat -tail 20 -follow a" "a.orders.create.1.log"
check "spq-cat -n 5 b" "b.orders.create.2.log"
check "spq-cat sub/" "sub/c.x.y.z.log"
check "spq-cat a.orders.create.1.log -" ""
check "spq-cat a.orders.create.1.log b" "b.orders.create.2.log"
check "spq-cat -- -" ""
exit $((failures > 0))
