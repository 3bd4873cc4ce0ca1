#!/usr/bin/env bash
# The scripts' shared rules, on a copy of scripts/ in a sandbox checkout:
# which names and options each accepts (a wrong one gives the usage text and
# status 2 before anything is installed or built), VANDREL_JOBS reaching every
# build and test run (and a wrong one refused at once), and what each script
# installs and builds. scripts/deps, cmake, ctest, emcmake, emcc and the
# built programs are stand-ins that record how they were called, so nothing
# is installed or built for real. scripts_test.sh SCRIPTS_DIR
set -uo pipefail
scripts=$1
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
root="$sandbox/checkout"
calls="$sandbox/calls"
mkdir -p "$root" "$sandbox/bin"
cp -r "$scripts" "$root/scripts"

# A stand-in that records its name and arguments, one line per call.
stand_in() {
  local path=$1 body=${2:-}
  mkdir -p "$(dirname "$path")"
  printf '#!/usr/bin/env bash\necho "%s${*:+ $*}" >>"%s"\n%s\n' "$(basename "$path")" "$calls" "$body" >"$path"
  chmod +x "$path"
}
stand_in "$root/scripts/deps"
# cmake makes the tree it configures, so that scripts/test can run ctest there.
stand_in "$sandbox/bin/cmake" 'if [ "$1" = -S ]; then mkdir -p "$4"; fi'
stand_in "$sandbox/bin/ctest" 'echo "100% tests passed, 0 tests failed out of 1"'
stand_in "$sandbox/bin/emcmake" 'exec "$@"'
stand_in "$sandbox/bin/emcc"
stand_in "$sandbox/bin/clang++"
stand_in "$sandbox/bin/cpack" 'echo "CPack: - package: $PWD/vandrel_0.1.0_amd64.deb generated."'
stand_in "$sandbox/bin/node"
stand_in "$root/build-run/programs/heatflow/heatflow"
stand_in "$root/build-run/bench/fluidbench"
stand_in "$root/build-bench-clang++/bench/fluidbench"
stand_in "$root/build/tests/e2e/vandrel_screenshots"
export PATH="$sandbox/bin:$PATH"
unset VANDREL_JOBS

bad=0
out="$sandbox/out"
# Runs one script in the sandbox with a fresh record: run ENV... -- SCRIPT ARGS...
# (ENV: NAME=VALUE, or -NAME to unset it); sets $status.
run() {
  local env_args=()
  while [ "$1" != -- ]; do
    if [[ $1 == -* ]]; then env_args+=(-u "${1#-}"); else env_args+=("$1"); fi
    shift
  done
  shift
  : >"$calls"
  env ${env_args[@]+"${env_args[@]}"} "$root/scripts/$@" >"$out" 2>&1 </dev/null
  status=$?
}
fail() {
  echo "FAIL $1"
  sed 's/^/    | /' "$out"
  [ -s "$calls" ] && sed 's/^/    calls: /' "$calls"
  bad=1
}

# ---- refused before anything is installed or built
# name | environment | status | text in the output | script and its arguments
# (each argument a field of its own)
refusals=(
  "run: no name||2|usage: scripts/run NAME|run"
  "run: two names in one word|DISPLAY=:99|2|usage: scripts/run NAME|run|heatflow dragblock"
  "run: a name's start|DISPLAY=:99|2|usage: scripts/run NAME|run|heat"
  "run: a name with more after it|DISPLAY=:99|2|usage: scripts/run NAME|run|heatflowx"
  "run: a name after a space|DISPLAY=:99|2|usage: scripts/run NAME|run| heatflow"
  "run: a pattern|DISPLAY=:99|2|usage: scripts/run NAME|run|*"
  "run: an option|DISPLAY=:99|2|usage: scripts/run NAME|run|-h"
  "run: no display|-DISPLAY|1|there is no display|run|windtunnel"
  "build: --target without a name||2|--target needs at least one name|build|build-x|--target"
  "build: an option where the tree goes||2|the tree comes first|build|-DX=1"
  "package: an option where the tree goes||2|the tree comes first|package|-DX=1"
  "web-build: --target without a name||2|--target needs at least one name|web-build|--target"
  "framerates: an unknown name||2|'smoke' is not one of them|framerates|heatflow|smoke"
  "framerates: no seconds||2|--seconds: a number of seconds above 0|framerates|--seconds|0"
  "framerates: seconds not a number||2|--seconds: a number of seconds above 0|framerates|--seconds|ten"
  "framerates: an option without its value||2|--cpus needs a value|framerates|--cpus"
  "framerates: cores that are not a list||2|--cpus: cores this machine has|framerates|--cpus|two"
  "framerates: cores this machine lacks||2|--cpus: cores this machine has|framerates|--cpus|100000"
  "deps: an unknown set||2|usage: scripts/deps|deps-real|tests"
)
cp "$scripts/deps" "$root/scripts/deps-real"
for jobs_script in "build" "web-build" "bench" "run|heatflow" "screenshots" "test" "framerates" "package"; do
  refusals+=("VANDREL_JOBS=abc, ${jobs_script%%|*}|VANDREL_JOBS=abc DISPLAY=:99|2|VANDREL_JOBS='abc'|$jobs_script")
done
for entry in "${refusals[@]}"; do
  IFS='|' read -r -a fields <<<"$entry"
  name=${fields[0]}
  read -r -a environment <<<"${fields[1]}"
  want_status=${fields[2]}
  want_text=${fields[3]}
  run ${environment[@]+"${environment[@]}"} -- "${fields[@]:4}"
  if [ "$status" -ne "$want_status" ]; then
    fail "$name: status $status, want $want_status"
  elif ! grep -qF -- "$want_text" "$out"; then
    fail "$name: no line says '$want_text'"
  elif [ -s "$calls" ]; then
    fail "$name: it went on to install or build"
  else
    echo "ok   $name"
  fi
done

# ---- what each script installs and builds, with VANDREL_JOBS=3
# name | calls that must be among those made (; between them; a call may have
# more arguments after those given) | extended patterns no call may match (;
# between them, or none) | script and its arguments
flows=(
  "run builds only its program in build-run/, installs only the run's packages|deps run;cmake --build $root/build-run -j 3 --target heatflow;heatflow 64 0.1 0 0 5 100|^deps( test)?$;-DVANDREL_TESTS=ON|run|heatflow|64|0.1|0|0|5|100"
  "bench with CXX set builds with it, in a tree of its own|deps run;cmake -S $root -B $root/build-bench-clang++ -DCMAKE_CXX_COMPILER=clang++;cmake --build $root/build-bench-clang++ -j 3 --target fluidbench;fluidbench --quick|build-run|bench|--quick"
  "bench builds only the benchmark, installs only the run's packages|deps run;cmake --build $root/build-run -j 3 --target fluidbench;fluidbench --quick|^deps( test)?$;-DVANDREL_TESTS=ON|bench|--quick"
  "bench --quick checks equality once more with 1 and 7 threads at N 512|fluidbench --quick;fluidbench --quick --threads 1,7 --n 512||bench|--quick"
  "bench --threads gives the scaling table alone|fluidbench --threads 1,2,4 --config heatflow|fluidbench --quick|bench|--threads|1,2,4|--config|heatflow"
  "screenshots builds only its tool, installs no web packages|deps desktop;cmake --build $root/build -j 3 --target vandrel_screenshots;vandrel_screenshots $root/docs|^deps( test)?$|screenshots"
  "web-build builds the targets asked for|emcmake cmake -S $root -B $root/build-web;cmake --build $root/build-web -j 3 --target heatflow plumeview||web-build|--target|heatflow|plumeview"
  "package builds its own tree without tests or sanitizers, installs only what packaging needs|deps package;cmake --build $root/build-package -j 3;cpack -G DEB|^deps( test)?$;-DVANDREL_TESTS=ON;-DVANDREL_SANITIZE=ON|package"
  "test builds and runs every tree with the jobs asked for|deps;cmake --build $root/build -j 3;cmake --build $root/build-asan -j 3;cmake -S $root -B $root/build-tsan -DVANDREL_TESTS=ON -DVANDREL_FLUIDCORE_ONLY=ON -DVANDREL_UNIT_TESTS_ONLY=ON -DVANDREL_BENCH=OFF -DVANDREL_SANITIZE=OFF -DVANDREL_SANITIZE_THREAD=ON;cmake --build $root/build-tsan -j 3 --target fluidcore_test;cmake -S $root -B $root/build-clang -DCMAKE_CXX_COMPILER=clang++;cmake --build $root/build-clang -j 3;cmake --build $root/build-web -j 3;ctest -j 3;ctest -j 3 -R Thread||test"
)
for entry in "${flows[@]}"; do
  IFS='|' read -r -a fields <<<"$entry"
  name=${fields[0]}
  IFS=';' read -r -a wanted <<<"${fields[1]}"
  IFS=';' read -r -a unwanted <<<"${fields[2]}"
  if [ "${fields[3]}" = screenshots ] && [ ! -f /usr/include/zlib.h ]; then
    echo "ok   $name (skipped: no zlib.h here, which scripts/screenshots asks for first)"
    continue
  fi
  # CXX as a user may have it: unset, or clang++ where the flow is about it.
  compiler=-CXX
  [[ ${fields[0]} == *"with CXX"* ]] && compiler=CXX=clang++
  run "$compiler" VANDREL_JOBS=3 DISPLAY=:99 -- "${fields[@]:3}"
  missing=
  for line in "${wanted[@]}"; do
    grep -qxF -- "$line" "$calls" || grep -qF -- "$line " "$calls" || missing=$line
  done
  stray=
  for pattern in ${unwanted[@]+"${unwanted[@]}"}; do
    grep -qE -- "$pattern" "$calls" && stray=$pattern
  done
  if [ "$status" -ne 0 ]; then
    fail "$name: status $status"
  elif [ -n "$missing" ]; then
    fail "$name: no call '$missing'"
  elif [ -n "$stray" ]; then
    fail "$name: a call matches '$stray'"
  else
    echo "ok   $name"
  fi
done

# ---- scripts/jobs: VANDREL_JOBS | status | what it prints
cores=$(nproc)
jobs_cases=(
  "-|0|$cores"
  "|0|$cores"
  "4|0|4"
  "007|0|7"
  "999999|0|999999"
  "0|2|"
  "-1|2|"
  "abc|2|"
  "4 |2|"
  "1000000|2|"
)
for entry in "${jobs_cases[@]}"; do
  IFS='|' read -r value want_status want_out <<<"$entry"
  if [ "$value" = - ]; then
    run -VANDREL_JOBS -- jobs
  else
    run "VANDREL_JOBS=$value" -- jobs
  fi
  got=$(head -n 1 "$out")
  if [ "$status" -ne "$want_status" ]; then
    fail "jobs with VANDREL_JOBS '$value': status $status, want $want_status"
  elif [ "$want_status" -eq 0 ] && [ "$got" != "$want_out" ]; then
    fail "jobs with VANDREL_JOBS '$value': printed '$got', want '$want_out'"
  elif [ "$want_status" -ne 0 ] && ! grep -q "must be a whole number" "$out"; then
    fail "jobs with VANDREL_JOBS '$value': no line says what it must be"
  else
    echo "ok   jobs with VANDREL_JOBS '$value'"
  fi
done
exit $bad
