#!/usr/bin/env bash
# The browser tests of the web pages, from CTest:
#   run.sh SOURCE_DIR WORK_DIR REFERENCE_TOOL HEATFLOW DRAGBLOCK WINDTUNNEL
# Builds the web version, installs the pinned browser driver, takes the
# desktop programs' references (in parallel, each in its own Xvfb) and runs
# the page tests. The pictures compared are left in WORK_DIR/pictures.
set -euo pipefail
source_dir=$1 work=$2 reference=$3 heatflow=$4 dragblock=$5 windtunnel=$6

"$source_dir/scripts/web-build" >"$work/web-build.log" 2>&1 || {
  cat "$work/web-build.log" >&2
  echo "web_pages: the web build failed" >&2
  exit 1
}

web="$source_dir/tests/web"
if [ ! -d "$web/node_modules/puppeteer-core" ] || [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
  npm ci --prefix "$web" --no-audit --no-fund --loglevel=error >&2
fi

refs="$work/reference"
rm -rf "$refs" "$work/pictures"
mkdir -p "$refs" "$work/pictures"
"$reference" "$refs/heatflow" "sumd1=" 300 3 "$heatflow" & p1=$!
"$reference" "$refs/windtunnel" "sum_dens1=" 300 3 "$windtunnel" & p2=$!
"$reference" "$refs/dragblock" "" 0 0 "$dragblock" & p3=$!
status=0
for p in $p1 $p2 $p3; do wait "$p" || status=1; done
[ $status -eq 0 ] || { echo "web_pages: a desktop reference failed" >&2; exit 1; }

VANDREL_SITE="$source_dir/build-web/site" VANDREL_REFERENCE="$refs" VANDREL_OUT="$work/pictures" \
  node --test --test-concurrency=1 "$web/pages.test.js"
