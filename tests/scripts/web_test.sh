#!/usr/bin/env bash
# scripts/web's command line and its server: a wrong PORT gets the usage
# text before anything is installed or built; PORT is read as decimal; the
# address is printed only once the server listens, and a port in use gets
# a line saying why and status 1. The script runs from a copy of the tree
# whose scripts/deps and scripts/web-build are stand-ins (the stand-in
# build writes a small site), so nothing is installed or built.
# web_test.sh SCRIPT
set -uo pipefail
script=$1
dir=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT

root="$dir/tree"
mkdir -p "$root/scripts"
cp "$script" "$root/scripts/web"
cat >"$root/scripts/deps" <<'STUB'
#!/usr/bin/env bash
touch "$(dirname "$0")/../ran-deps"
STUB
cat >"$root/scripts/web-build" <<'STUB'
#!/usr/bin/env bash
site="$(dirname "$0")/../build-web/site"
mkdir -p "$site"
echo "the index" >"$site/index.html"
echo "a module" >"$site/page.wasm"
STUB
chmod +x "$root/scripts/"*

bad=0
fail() {
  echo "FAIL $*"
  bad=1
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts scripts/web with the given arguments in the background; waits (60 s
# at most) until it prints its first line or ends. Sets run_pid, run_out,
# run_err; run_out/run_err are files.
start() {
  run_out="$dir/out.$#.$RANDOM" run_err="$dir/err.$#.$RANDOM"
  # A background job of a script ignores SIGINT unless it is given back.
  env --default-signal=INT "$root/scripts/web" "$@" >"$run_out" 2>"$run_err" &
  run_pid=$!
  pids+=("$run_pid")
  local end=$((SECONDS + 60))
  while [ ! -s "$run_out" ] && kill -0 "$run_pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.1; done
}

# Ends a server started by start() with Ctrl-C's signal; its status must be 0
# and its standard error hold only the script's progress lines.
stop() {
  local what=$1
  kill -INT "$run_pid"
  wait "$run_pid"
  local status=$?
  [ "$status" -eq 0 ] || fail "$what: status $status after an interrupt"
  local extra
  extra=$(grep -v -e '^checking the packages' -e '^building the web version' "$run_err")
  [ -z "$extra" ] || fail "$what: unexpected standard error: $extra"
}

# Fetches a file of the running server: checks its body and content type.
fetch() {
  local what=$1 url=$2 body=$3 type=$4
  local got
  got=$(python3 -c '
import sys, urllib.request
with urllib.request.urlopen(sys.argv[1], timeout=60) as response:
    print(response.headers.get_content_type())
    sys.stdout.write(response.read().decode())
' "$url") || { fail "$what: $url cannot be fetched"; return; }
  [ "$got" = "$type"$'\n'"$body" ] || fail "$what: $url gave '$got', want '$body' as $type"
}

# ---- A wrong PORT: the usage text, status 2, nothing run ----
usage_line='usage: scripts/web [PORT]   (PORT: 1 to 65535; without it, a free one)'
# name | arguments (split on spaces)
wrong=(
  "not a number|abc"
  "a sign|-1"
  "zero|0"
  "zeros only|000"
  "past the last port|65536"
  "past it with a leading zero (octal 070000 is 28672)|070000"
  "six digits|123456"
  "past bash's arithmetic|99999999999999999999"
  "two arguments|8080 8081"
)
for entry in "${wrong[@]}"; do
  IFS='|' read -r name args <<<"$entry"
  rm -f "$root/ran-deps"
  # shellcheck disable=SC2086
  out=$(timeout 60 "$root/scripts/web" $args 2>"$dir/err")
  status=$?
  err=$(cat "$dir/err")
  [ "$status" -eq 2 ] || fail "$name: status $status, want 2"
  [ -z "$out" ] || fail "$name: printed '$out'"
  [ "$err" = "$usage_line" ] || fail "$name: standard error '$err', want the usage line alone"
  [ ! -e "$root/ran-deps" ] || fail "$name: the packages were checked before the usage"
done

# ---- No PORT: a free one, announced once it serves ----
start
line=$(head -n 1 "$run_out")
if [[ $line =~ ^Serving\ Vandrel\ at\ http://127\.0\.0\.1:([0-9]+)/$ ]]; then
  port=${BASH_REMATCH[1]}
  fetch "a free port" "http://127.0.0.1:$port/" "the index" "text/html"
  fetch "a free port" "http://127.0.0.1:$port/page.wasm" "a module" "application/wasm"
  stop "a free port"
else
  fail "no port: first line '$line', standard error: $(cat "$run_err")"
fi

# ---- A PORT in use: a line saying why, status 1, no address ----
exec 3< <(exec python3 -c '
import socket, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
print(s.getsockname()[1], flush=True)
time.sleep(600)
')
holder=$!
pids+=("$holder")
read -r -t 60 taken <&3 || taken=
if [ -n "$taken" ]; then
  out=$(timeout 60 "$root/scripts/web" "$taken" 2>"$dir/err")
  status=$?
  [ "$status" -eq 1 ] || fail "port in use: status $status, want 1"
  [ -z "$out" ] || fail "port in use: printed '$out'"
  grep -qx "scripts/web: cannot serve on 127.0.0.1:$taken: Address already in use" "$dir/err" ||
    fail "port in use: standard error does not say why: $(cat "$dir/err")"
else
  fail "port in use: the listener did not start"
fi
kill "$holder" 2>/dev/null
exec 3<&-

# ---- PORT with leading zeros: read as decimal ----
# A port free a moment ago can be taken in between; then another is tried.
tried=0
for _ in 1 2 3; do
  port=$(free_port)
  start "000$port"
  if grep -q 'Address already in use' "$run_err"; then wait "$run_pid"; continue; fi
  tried=1
  line=$(head -n 1 "$run_out")
  if [ "$line" = "Serving Vandrel at http://127.0.0.1:$port/" ]; then
    fetch "leading zeros" "http://127.0.0.1:$port/" "the index" "text/html"
    stop "leading zeros"
  else
    fail "000$port: first line '$line', want the address with port $port; standard error: $(cat "$run_err")"
  fi
  break
done
[ "$tried" -eq 1 ] || fail "leading zeros: three free ports were taken before they could be served"

# 08 and 09 are decimal too (bash's arithmetic refuses them as octal): port
# 8 serves where this user may bind it, or a line says why it cannot.
start 08
line=$(head -n 1 "$run_out")
if [ "$line" = "Serving Vandrel at http://127.0.0.1:8/" ]; then
  stop "08"
else
  wait "$run_pid"
  err=$(grep -v -e '^checking the packages' -e '^building the web version' "$run_err")
  [[ $err =~ ^scripts/web:\ cannot\ serve\ on\ 127\.0\.0\.1:8:\ [A-Z][a-z] ]] ||
    fail "08: neither served on port 8 nor said why: '$line' / '$err'"
fi

[ "$bad" -eq 0 ] && echo "scripts/web: all cases passed"
exit "$bad"
