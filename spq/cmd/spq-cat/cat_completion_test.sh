#!/usr/bin/env bash
# Checks the bash completion of spq-cat: each case is a command line whose last word is being
# completed, and the replies expected, sorted, separated by spaces.
source "$(dirname "$0")/../../../testing/completion_check.sh" \
  "$(dirname "$0")/spq-cat.bash-completion" _spq_cat

check "spq-cat -" "-0 -follow -format -from-pos -grep -n -offset -resync -since -tail -time-field -time-unit -until -version -where"
check "spq-cat -f" "-follow -format -from-pos"
check "spq-cat -t" "-tail -time-field -time-unit"
check "spq-cat -time-unit " "ms ns s us"
check "spq-cat -time-unit=m" "-time-unit=ms"
check "spq-cat -where " ""
check "spq-cat -since " ""
check "spq-cat -where id=7 -grep x a" "a.orders.create.1.log"
check "spq-cat -time-field ts -until -1h -" "-0 -follow -format -from-pos -grep -n -offset -resync -since -tail -time-field -time-unit -until -version -where"
check "spq-cat " "a.orders.create.1.log b.orders.create.2.log sub"
check "spq-cat -format " "json queue raw"
check "spq-cat -format=q" "-format=queue"
check "spq-cat -resync = " "false true"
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
finish
