#!/usr/bin/env bash
# Checks the bash completion of spq-check: each case is a command line whose last word is being
# completed, and the replies expected, sorted, separated by spaces.
source "$(dirname "$0")/../../../testing/completion_check.sh" \
  "$(dirname "$0")/spq-check.bash-completion" _spq_check

check "spq-check -" "-j -json -live -pos -r -summary -version"
check "spq-check -summary=f" "-summary=false"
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
finish
