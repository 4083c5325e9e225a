#!/usr/bin/env bash
# Checks the bash completion of spq-dump: each case is a command line whose last word is being
# completed, and the replies expected, sorted, separated by spaces.
source "$(dirname "$0")/../../../testing/completion_check.sh" \
  "$(dirname "$0")/spq-dump.bash-completion" _spq_dump

check "spq-dump " "-file -header -limit -pos -pretty"
check "spq-dump -p" "-pos -pretty"
check "spq-dump -file " "a.orders.create.1.log b.orders.create.2.log sub"
check "spq-dump --file a" "a.orders.create.1.log"
check "spq-dump -file sub/" "sub/c.x.y.z.log"
check "spq-dump -file = " "a.orders.create.1.log b.orders.create.2.log sub"
check "spq-dump -file = b" "b.orders.create.2.log"
check "spq-dump -file=b" "-file=b.orders.create.2.log"
check "spq-dump -file a.orders.create.1.log -pos " "a.orders.create.1.pos sub"
check "spq-dump -limit " ""
check "spq-dump -header = " "false true"
check "spq-dump -pretty=f" "-pretty=false"
check "spq-dump -pretty " "-file -header -limit -pos -pretty"
check "spq-dump -pretty false " ""
check "spq-dump -file = x.log extra -" ""
check "spq-dump -- -" ""
check "spq-dump -limit 5 -h" "-header"
finish
