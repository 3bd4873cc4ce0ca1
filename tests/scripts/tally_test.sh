#!/usr/bin/env bash
# scripts/tally on CTest logs of each kind scripts/test can meet: its
# closing line and its exit status, a log without a test run counting as a
# failure. tally_test.sh TALLY
set -uo pipefail
tally=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

cat >"$dir/clean" <<'LOG'
100% tests passed, 0 tests failed out of 10

Total Test time (real) =   1.00 sec

The following tests did not run:
	  4 - AllPaths/FastPath.Relax/avx512 (Skipped)
	  7 - AllPaths/FastPath.Cycle/avx512 (Skipped)
LOG
cat >"$dir/failing" <<'LOG'
80% tests passed, 1 test failed out of 5

Total Test time (real) =   1.00 sec

The following tests FAILED:
	  3 - Frame.Quits (Failed)
LOG
cat >"$dir/none" <<'LOG'
Test project /tmp/build
No tests were found!!!
LOG

# name | logs | closing line | exit status (0 or 1)
cases=(
  "clean tree|clean|8 passed, 0 failed, 2 skipped|0"
  "a failed test|failing|4 passed, 1 failed, 0 skipped|1"
  "no test found|none|0 passed, 1 failed, 0 skipped|1"
  "both trees, one without tests|clean none|8 passed, 1 failed, 2 skipped|1"
  "both trees clean|clean clean|16 passed, 0 failed, 4 skipped|0"
  "no log written|missing|0 passed, 1 failed, 0 skipped|1"
)
bad=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name logs want_line want_status <<<"$entry"
  paths=()
  for log in $logs; do paths+=("$dir/$log"); done
  out=$("$tally" "${paths[@]}")
  status=$?
  got_line=$(tail -n 1 <<<"$out")
  if [ "$got_line" != "$want_line" ] || [ "$status" -ne "$want_status" ]; then
    echo "FAIL $name: got '$got_line' (status $status), want '$want_line' (status $want_status)"
    bad=1
  elif [ "$want_status" -ne 0 ] && [[ $logs == *none* || $logs == *missing* ]] &&
       ! grep -q '^no test ran' <<<"$out"; then
    echo "FAIL $name: no line says that no test ran"
    bad=1
  else
    echo "ok   $name"
  fi
done
exit $bad
