# The harness of the bash completion tests, sourced by each command's completion_test.sh with the
# completion file and its function: `source .../completion_check.sh FILE FUNCTION`. It works in a
# fresh folder of queue, position and other files, and gives `check` and `finish`.
set -u
source "$1" || exit 1
completion_function=$2
cd "$(mktemp -d)" || exit 1
trap 'rm -rf "$PWD"' EXIT
mkdir sub
touch a.orders.create.1.log b.orders.create.2.log a.orders.create.1.pos notes.txt sub/c.x.y.z.log

failures=0
# check "words..." "want": completes the last word of the command line (empty after a trailing
# space) and compares the replies, sorted and joined by spaces, with `want`.
check() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  "$completion_function"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
  if [[ $got != "$2" ]]; then
    echo "FAIL: completing '$1': got '$got', want '$2'"
    failures=$((failures + 1))
  fi
}

# Ends the test: status 1 when a check failed.
finish() { exit $((failures > 0)); }
