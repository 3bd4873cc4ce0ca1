#!/usr/bin/env bash
# The Debian packages, as scripts/package makes them in a fresh tree:
#   - it prints the two .deb files it made, named PACKAGE_VERSION_ARCH.deb;
#   - their control data (Package, Version, Architecture, Section, Priority,
#     Maintainer, a description with a synopsis and a body; vandrel's
#     Depends from the libraries the programs link) and no maintainer
#     scripts;
#   - their files, with their modes and owners, exactly;
#   - the desktop entries pass desktop-file-validate with nothing to say,
#     and name a program and an icon of the package;
#   - the manual pages render with no warning, and hold the texts the
#     programs really print (the usage text, the start-up lines);
#   - lintian has no error or warning about them (skipped, saying so, where
#     lintian is not installed);
#   - dpkg installs both into a throwaway root (never the system's), the
#     programs start from there, a program built with the pkg-config flags
#     of the root's libfluidcore-dev runs, and removing them leaves nothing
#     behind.
# In the sanitizer tree the programs are built with the sanitizers too
# (SANITIZE=ON), like the install tests' inner builds.
#   package_test.sh SOURCE_DIR WORK_DIR VERSION SANITIZE
set -uo pipefail
source_dir=$1
work=$2
version=$3
sanitize=$4

rm -rf "$work"
mkdir -p "$work"
xvfb_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

bad=0
scripts_found=false
fail() {
  echo "FAIL $*"
  bad=1
}
ok() { echo "ok   $*"; }

for tool in dpkg dpkg-deb dpkg-shlibdeps dpkg-architecture desktop-file-validate man Xvfb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAIL $tool is not installed (scripts/deps test installs what this test needs)"
    exit 1
  fi
done

# ---- scripts/package in a fresh tree
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
options=()
[ "$sanitize" = ON ] && options+=(-DVANDREL_SANITIZE=ON)
out="$work/package.out"
# The machine is shared with the other tests: a few jobs, unless asked.
if ! VANDREL_JOBS=${VANDREL_JOBS:-4} "$source_dir/scripts/package" "$work/build" \
       ${options[@]+"${options[@]}"} >"$out" 2>&1; then
  sed 's/^/    | /' "$out"
  echo "FAIL scripts/package failed"
  exit 1
fi
deb_vandrel="$work/build/vandrel_${version}_${arch}.deb"
deb_dev="$work/build/libfluidcore-dev_${version}_${arch}.deb"
printed=$(sed -n 's/^  \(.*\.deb\)$/\1/p' "$out" | sort)
want=$(printf '%s\n' "$deb_dev" "$deb_vandrel")
if [ "$printed" != "$want" ]; then
  sed 's/^/    | /' "$out"
  fail "scripts/package printed the packages '$printed', want '$want'"
fi
for deb in "$deb_vandrel" "$deb_dev"; do
  [ -f "$deb" ] || { echo "FAIL $deb was not made"; exit 1; }
done
ok "scripts/package made $(basename "$deb_vandrel") and $(basename "$deb_dev")"

# ---- control data: package | field | extended regular expression its value must match
fields=(
  "vandrel|Package|^vandrel$"
  "vandrel|Version|^${version//./\\.}$"
  "vandrel|Architecture|^$arch$"
  "vandrel|Section|^science$"
  "vandrel|Priority|^optional$"
  "vandrel|Maintainer|^[^<]+ <[^@>]+@[^>]+>$"
  "vandrel|Source|^vandrel$"
  "libfluidcore-dev|Package|^libfluidcore-dev$"
  "libfluidcore-dev|Version|^${version//./\\.}$"
  "libfluidcore-dev|Architecture|^$arch$"
  "libfluidcore-dev|Section|^libdevel$"
  "libfluidcore-dev|Priority|^optional$"
  "libfluidcore-dev|Maintainer|^[^<]+ <[^@>]+@[^>]+>$"
  "libfluidcore-dev|Source|^vandrel$"
)
deb_of() { if [ "$1" = vandrel ]; then echo "$deb_vandrel"; else echo "$deb_dev"; fi; }
for entry in "${fields[@]}"; do
  IFS='|' read -r package field pattern <<<"$entry"
  value=$(dpkg-deb -f "$(deb_of "$package")" "$field")
  if [[ $value =~ $pattern ]]; then
    ok "$package: $field: $value"
  else
    fail "$package: $field is '$value', want a match of '$pattern'"
  fi
done
for package in vandrel libfluidcore-dev; do
  description=$(dpkg-deb -f "$(deb_of "$package")" Description)
  synopsis=$(head -n 1 <<<"$description")
  body_lines=$(tail -n +2 <<<"$description" | grep -c '^ [^ ]')
  if [ -z "$synopsis" ] || [ ${#synopsis} -gt 80 ] || [ "$body_lines" -lt 2 ]; then
    fail "$package: the description wants a synopsis of at most 80 characters and a body: '$description'"
  else
    ok "$package: description '$synopsis' with $body_lines lines"
  fi
  scripts=$(dpkg-deb --ctrl-tarfile "$(deb_of "$package")" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
  if [ "$scripts" != "control md5sums " ]; then
    fail "$package: its control archive holds '$scripts', want control and md5sums only (no maintainer scripts)"
    scripts_found=true
  else
    ok "$package: no maintainer scripts"
  fi
done

# The programs' dependencies, as dpkg-shlibdeps finds them: each library
# they link, by its Debian package (one of the alternatives it names).
depends=$(dpkg-deb -f "$deb_vandrel" Depends)
wanted_depends=(
  "libglut[0-9.]*|freeglut3"       # GLUT
  "libopengl0|libgl1"              # OpenGL
  "libglx0|libgl1"                 # GLX
  "libglu1-mesa|libglu1"           # GLU
  "libx11-6"
  "libxxf86vm1"
  "libc6"
)
for want_depend in "${wanted_depends[@]}"; do
  if grep -qE "(^|[,|] *)($want_depend)( |,|$)" <<<"$depends"; then
    ok "vandrel depends on $want_depend"
  else
    fail "vandrel's Depends '$depends' names none of $want_depend"
  fi
done
if [ "$(dpkg-deb -f "$deb_dev" Depends)" != "" ]; then
  fail "libfluidcore-dev depends on '$(dpkg-deb -f "$deb_dev" Depends)'; a static library and its header need nothing"
fi

# ---- the files of each package, with mode and owner, and nothing else
# (directories: drwxr-xr-x root/root; a line per file here)
listing() {
  dpkg-deb -c "$1" | awk '{ print $1, $2, $6 }' | sed 's| \./| /|' | sort
}
expect_files() {
  local deb=$1
  shift
  local got want_list
  got=$(listing "$deb" | grep -v '^d')
  want_list=$(printf '%s\n' "$@" | sort)
  if [ "$got" != "$want_list" ]; then
    fail "$(basename "$deb") holds other files than it should:"
    diff <(echo "$want_list") <(echo "$got") | sed 's/^/    | /'
  else
    ok "$(basename "$deb"): its $# files"
  fi
  local dirs
  dirs=$(listing "$deb" | grep '^d' | grep -v '^drwxr-xr-x root/root /usr/')
  [ -z "$dirs" ] || fail "$(basename "$deb"): directories not 0755 root/root under /usr: $dirs"
}
programs=(heatflow dragblock windtunnel plumeview)
vandrel_files=()
for program in "${programs[@]}"; do
  vandrel_files+=(
    "-rwxr-xr-x root/root /usr/bin/$program"
    "-rw-r--r-- root/root /usr/share/man/man6/$program.6.gz"
    "-rw-r--r-- root/root /usr/share/applications/$program.desktop"
    "-rw-r--r-- root/root /usr/share/icons/hicolor/scalable/apps/$program.svg"
  )
done
docs() {
  echo "-rw-r--r-- root/root /usr/share/doc/$1/copyright"
  echo "-rw-r--r-- root/root /usr/share/doc/$1/changelog.gz"
}
mapfile -t vandrel_docs < <(docs vandrel)
mapfile -t dev_docs < <(docs libfluidcore-dev)
lib="/usr/lib/$multiarch"
expect_files "$deb_vandrel" "${vandrel_files[@]}" "${vandrel_docs[@]}"
expect_files "$deb_dev" \
  "-rw-r--r-- root/root /usr/include/fluidcore/fluidcore.h" \
  "-rw-r--r-- root/root $lib/libfluidcore.a" \
  "-rw-r--r-- root/root $lib/pkgconfig/fluidcore.pc" \
  "-rw-r--r-- root/root $lib/cmake/fluidcore/fluidcoreConfig.cmake" \
  "-rw-r--r-- root/root $lib/cmake/fluidcore/fluidcoreConfigVersion.cmake" \
  "-rw-r--r-- root/root $lib/cmake/fluidcore/fluidcoreTargets.cmake" \
  "-rw-r--r-- root/root $lib/cmake/fluidcore/fluidcoreTargets-release.cmake" \
  "${dev_docs[@]}"

# ---- lintian
if command -v lintian >/dev/null 2>&1; then
  lintian_out="$work/lintian.out"
  lintian --tag-display-limit 0 "$deb_vandrel" "$deb_dev" >"$lintian_out" 2>&1
  complaints=$(grep -E '^[EW]: ' "$lintian_out")
  if [ -n "$complaints" ]; then
    fail "lintian has errors or warnings:"
    sed 's/^/    | /' <<<"$complaints"
  else
    ok "lintian: no error or warning"
  fi
else
  echo "ok   lintian (skipped: lintian is not installed here; scripts/deps test installs it)"
fi

# ---- into a throwaway root with dpkg, never the system's. The libraries the
# programs need are the system's own, which the empty root lacks (hence
# --force-depends). A package with maintainer scripts goes no further: they
# would run as dpkg runs them, chrooted into the root, or outside it.
if $scripts_found; then
  echo "FAIL not installed into a throwaway root: a package has maintainer scripts"
  exit 1
fi
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
dpkg_root=(dpkg --root="$root" --log=/dev/null --force-not-root --force-bad-path
           --force-depends)
if ! "${dpkg_root[@]}" -i "$deb_vandrel" "$deb_dev" >"$out" 2>&1; then
  sed 's/^/    | /' "$out"
  echo "FAIL dpkg could not install the packages into $root"
  exit 1
fi
for package in vandrel libfluidcore-dev; do
  status=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status} ${Version}' "$package" 2>&1)
  if [ "$status" = "install ok installed $version" ]; then
    ok "$package installed into the throwaway root"
  else
    fail "$package in the throwaway root: '$status'"
  fi
done
bin="$root/usr/bin"

# The development package as a program built with pkg-config alone uses it:
# the module found in the root's library directory, its flags naming the
# root's header and library, and the plain loops' bits from it (the install
# tests' consumer, built with -ffast-math, and with the sanitizers in the
# sanitizer tree).
consumer="$source_dir/tests/install/consumer"
sanitize_flags=()
[ "$sanitize" = ON ] && sanitize_flags=(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
IFS=. read -r major minor patch <<<"$version"
if module_flags=$(env -u PKG_CONFIG_PATH PKG_CONFIG_LIBDIR="$root$lib/pkgconfig" \
                    pkg-config --cflags --libs fluidcore 2>&1) &&
   c++ -std=c++20 -ffast-math ${sanitize_flags[@]+"${sanitize_flags[@]}"} \
       -DCONSUMER_WANT_MAJOR="$major" -DCONSUMER_WANT_MINOR="$minor" -DCONSUMER_WANT_PATCH="$patch" \
       "$consumer/main.cpp" "$consumer/run.cpp" $module_flags -o "$work/consumer" >"$out" 2>&1 &&
   "$work/consumer" >"$out" 2>&1 && grep -q 'matches the reference' "$out"; then
  ok "libfluidcore-dev: a program built with its pkg-config flags alone: $(cat "$out")"
else
  sed 's/^/    | /' "$out"
  fail "libfluidcore-dev: a program built with pkg-config's flags '$module_flags' from the root"
fi

# The programs run as the end-to-end tests run them: Mesa's software GL and,
# in the sanitizer build, LeakSanitizer on with the suppressions of the
# memory the GL and X libraries keep (tests/e2e/lsan.supp), the GL driver
# preloaded so that its frames still carry its name when the report is
# written (ASan then need not come first).
gl_driver=
if [ "$sanitize" = ON ]; then
  for driver in "/usr/lib/$multiarch/dri/swrast_dri.so" /usr/lib64/dri/swrast_dri.so /usr/lib/dri/swrast_dri.so; do
    [ -f "$driver" ] && { gl_driver=$driver; break; }
  done
fi
# Called in the subshell that then becomes the program.
set_program_env() {
  export LIBGL_ALWAYS_SOFTWARE=1
  export LSAN_OPTIONS="suppressions=$source_dir/tests/e2e/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  if [ -n "$gl_driver" ]; then
    export LD_PRELOAD="${LD_PRELOAD:+$LD_PRELOAD:}$gl_driver"
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
  fi
}

# Each program loads from the root (its libraries found, no other files
# needed) and goes as far as GLUT's start-up, which finds no display.
for program in "${programs[@]}"; do
  err=$(set_program_env; exec env -u DISPLAY "$bin/$program" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 0 ] && grep -q 'failed to open display' <<<"$err"; then
    ok "$program from the root starts (no display: '$err')"
  else
    fail "$program from the root with no display: status $status, stderr '$err'"
  fi
done

# ---- the desktop entries
value() { sed -n "s/^$1=//p" "$entry"; }
for program in "${programs[@]}"; do
  entry="$root/usr/share/applications/$program.desktop"
  said=$(desktop-file-validate "$entry" 2>&1)
  status=$?
  if [ "$status" -ne 0 ] || [ -n "$said" ]; then
    fail "$program.desktop: desktop-file-validate says (status $status): $said"
  elif [ "$(value TryExec)" != "$program" ] || [ ! -x "$bin/$program" ] ||
       [[ ! $(value Exec) =~ ^($program|sh -c \"exec $program \>/dev/null\")$ ]]; then
    fail "$program.desktop: TryExec '$(value TryExec)', Exec '$(value Exec)'; want the package's $program"
  elif [ "$(value Icon)" != "$program" ] ||
       ! grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$program.svg"; then
    fail "$program.desktop: Icon is '$(value Icon)', want the package's icon $program"
  elif [ -z "$(value Comment)" ] || [ -z "$(value Categories)" ]; then
    fail "$program.desktop: Comment '$(value Comment)', Categories '$(value Categories)'"
  else
    ok "$program.desktop: valid, Categories $(value Categories)"
  fi
done

# ---- the manual pages
# One string of a page's text in ASCII, its runs of white space made one
# space; wide enough that no line of it is broken.
page_text() { LC_ALL=C MANWIDTH=1000 man -l "$1" 2>/dev/null | tr -s ' \t\n' '   '; }
for program in "${programs[@]}"; do
  page="$root/usr/share/man/man6/$program.6.gz"
  warnings=$(MANWIDTH=80 man -l --warnings "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    fail "$program.6: man has warnings: $warnings"
  elif ! page_text "$page" | grep -qE "NAME $program - [a-z]"; then
    fail "$program.6: no NAME line for $program"
  else
    ok "$program.6 renders with no warning"
  fi
done

# Texts the programs print, which their pages must hold line for line: what
# a 2D program prints with a wrong argument (its usage text, under its own
# name), and at start with the defaults (before it opens its window). They
# need a display: a private Xvfb on a display number it picks itself.
# It writes the number once it is ready for clients.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
for _ in $(seq 1200); do
  grep -q '^[0-9][0-9]*$' "$work/display" && { display=$(cat "$work/display"); break; }
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$display" ]; then
  sed 's/^/    | /' "$work/xvfb.log"
  fail "Xvfb did not start"
  exit 1
fi
# Fails unless every line of the file, its white space made single spaces,
# is in the page's text.
expect_in_page() {
  local program=$1 file=$2 what=$3 text line missing=
  text=$(page_text "$root/usr/share/man/man6/$program.6.gz")
  while IFS= read -r line; do
    line=$(tr -s ' \t' '  ' <<<"$line" | sed 's/^ //; s/ $//')
    [ -z "$line" ] && continue
    grep -qF -- " $line " <<<" $text " || missing+="'$line' "
  done <"$file"
  if [ ! -s "$file" ]; then
    fail "$program printed nothing for $what"
  elif [ -n "$missing" ]; then
    fail "$program.6 lacks what it prints for $what: $missing"
  else
    ok "$program.6 holds what it prints for $what ($(grep -c . "$file") lines)"
  fi
}
for program in heatflow dragblock windtunnel; do
  (set_program_env; cd "$bin" && exec -a "$program" "./$program" -display ":$display" --help) \
    >"$work/usage.out" 2>"$work/usage.err"
  status=$?
  if [ "$status" -ne 1 ]; then
    fail "$program --help: status $status, want 1 (the usage text)"
  fi
  expect_in_page "$program" "$work/usage.err" "a wrong argument"

  # Started with the defaults: the help text on standard output (unbuffered,
  # so that it is there before the program ends) and the line of defaults on
  # standard error, then the window; the program is ended once the help
  # text's last line is out.
  : >"$work/start.out"
  : >"$work/start.err"
  # (stdbuf preloads its library, which the address sanitizer's runtime
  # would otherwise refuse to come after.)
  (set_program_env; export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
   exec stdbuf -o0 "$bin/$program" -display ":$display") >"$work/start.out" 2>"$work/start.err" &
  program_pid=$!
  for _ in $(seq 1200); do
    grep -q "Quit by pressing" "$work/start.out" && break
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
  program_pid=
  # The help text ends at its line about q; the cycles' lines follow.
  sed -i '/Quit by pressing/q' "$work/start.out"
  if ! grep -q "Quit by pressing" "$work/start.out"; then
    fail "$program printed no help text at start: $(head -c 400 "$work/start.out") $(head -c 400 "$work/start.err")"
  else
    expect_in_page "$program" "$work/start.out" "its help text"
  fi
  # Standard error's line of defaults; anything else there (a GL driver's
  # note) is not the program's.
  grep '^Using defaults' "$work/start.err" >"$work/defaults.err"
  expect_in_page "$program" "$work/defaults.err" "the defaults"
done

# ---- removal leaves nothing behind: no file outside dpkg's own database,
# and none of the packages' entries in it.
if ! "${dpkg_root[@]}" -r vandrel libfluidcore-dev >"$out" 2>&1; then
  sed 's/^/    | /' "$out"
  fail "dpkg could not remove the packages from $root"
fi
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' \
         -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*' | sort)
info_left=$(cd "$root/var/lib/dpkg/info" && ls -A | grep -E '^(vandrel|libfluidcore-dev)[.:]')
installed=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Abbrev} ${Package}\n' 2>/dev/null |
            awk 'substr($0, 2, 1) != "n"')
if [ -n "$left" ] || [ -n "$info_left" ] || [ -n "$installed" ]; then
  fail "removal left behind: files '$left', dpkg info '$info_left', installed '$installed'"
else
  ok "removal leaves nothing behind"
fi
exit $bad
