# fluidbench's command line: each bad argument gives one line saying what is
# wrong (naming the known configurations, or the grid sizes --n takes), then
# the usage text, and status 2, with nothing run (a path --path does not
# know the same, naming the paths there are); --help gives the usage text
# on stdout with status 0; the options it takes select those rows only.
#   cmake -DBENCH=<fluidbench> [-DEMULATOR=<node>] -P command_line.cmake
if(NOT DEFINED BENCH)
  message(FATAL_ERROR "BENCH is not set")
endif()

set(failures "")
# Runs fluidbench with the arguments in `args` (a list) and notes a failure
# unless it exits with `want_status`, its stderr matches `want_err` and its
# stdout matches `want_out` (an empty pattern matches anything).
function(expect args want_status want_err want_out)
  execute_process(COMMAND ${EMULATOR} ${BENCH} ${args}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(problem "")
  if(NOT status STREQUAL want_status)
    string(APPEND problem " status ${status}, want ${want_status};")
  endif()
  if(NOT err MATCHES "${want_err}")
    string(APPEND problem " stderr does not match \"${want_err}\";")
  endif()
  if(NOT out MATCHES "${want_out}")
    string(APPEND problem " stdout does not match \"${want_out}\";")
  endif()
  if(problem)
    set(failures "${failures}\nfluidbench ${args}:${problem}\n--- stderr:\n${err}--- stdout:\n${out}"
        PARENT_SCOPE)
  endif()
endfunction()

set(usage "usage: fluidbench \\[--quick\\] \\[--config NAME\\]\\.\\.\\. \\[--n N\\]\\.\\.\\.\n")
set(known "default, heatflow, dragblock, windtunnel")
set(sizes "--n takes a whole number from 1 to 1024")
# A fault is the first line, the usage text right after it, and nothing on stdout.
function(expect_fault args line)
  expect("${args}" 2 "^fluidbench: ${line}\n${usage}" "^$")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

expect_fault("--config;nosuch" "unknown configuration 'nosuch'; the known ones are ${known}")
expect_fault("--config;Heatflow" "unknown configuration 'Heatflow'; the known ones are ${known}")
expect_fault("--config" "--config needs a configuration: ${known}")
# A good option before the bad one runs nothing either.
expect_fault("--quick;--n;17;--config;nosuch"
             "unknown configuration 'nosuch'; the known ones are ${known}")
foreach(n 0 1025 -5 +5 " 5" abc 64x 99999999999999999999)
  string(REGEX REPLACE "([+])" "\\\\\\1" pattern "${n}")
  expect_fault("--n;${n}" "bad grid size '${pattern}': ${sizes}")
endforeach()
expect_fault("--n" "--n needs a grid size, a whole number from 1 to 1024")
# The paths this build and processor have, best first, the plain loops last.
set(paths "([a-z0-9]+, )*plain")
foreach(name nosuch AVX2 "plain ")
  expect_fault("--path;${name}" "unknown path '${name}'; this build and processor have ${paths}")
endforeach()
expect_fault("--path" "--path needs a path: ${paths}")
expect_fault("--fast" "unknown argument '--fast'")
expect_fault("17" "unknown argument '17'")

# --threads: a list of whole numbers 0..256 separated by single commas.
set(counts "--threads takes whole numbers from 0 \\(one per processor\\) to 256, separated by commas")
# (An empty argument cannot be passed through a CMake list.)
foreach(list a 257 -1 "1,,2" "1," ",1" "1, 2" "2x" "+2" "1.5" 99999999999999999999)
  string(REGEX REPLACE "([+.])" "\\\\\\1" pattern "${list}")
  expect_fault("--threads;${list}" "bad thread count list '${pattern}': ${counts}")
endforeach()
expect_fault("--threads" "--threads needs a list of thread counts, such as 1,2,4,8,14 \\(0 to 256\\)")
expect_fault("--threads;1,2;--n;0" "bad grid size '0': ${sizes}")

expect("--help" 0 "^$" "^${usage}")
# What it takes: only the rows asked for, every one the reference's bits.
expect("--quick;--config;dragblock;--n;17;--n;1" 0 ""
       "\ndragblock +17 +portable16 [^\n]*identical\n(dragblock +(17|1) [^\n]*identical\n)+every path gave")

# --path: those rows only, in the order given, each once.
expect("--quick;--config;heatflow;--n;17;--path;plain;--path;portable16;--path;plain" 0 ""
       "\nheatflow +17 +plain [^\n]*identical\nheatflow +17 +portable16 [^\n]*identical\nevery path gave")

# --threads: the scaling table, one thread first (the WebAssembly build has
# one whatever is asked for), each row the reference's bits.
expect("--quick;--config;heatflow;--n;17;--threads;1,3" 0 ""
       "threads +ms/cycle +speed-up +fields\nheatflow +17 +[a-z0-9]+ +1 [^\n]*identical\nheatflow +17 +[a-z0-9]+ +[0-9]+ [^\n]*identical\nevery thread count gave")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
