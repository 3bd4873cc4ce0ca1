# Uses fluidcore from a project outside the tree, in one of two ways:
#   MODE=install: builds fluidcore alone (VANDREL_FLUIDCORE_ONLY: no OpenGL,
#     GLUT or X11 is looked for), installs it into a fresh prefix, checks which
#     versions find_package accepts, then builds and runs the consumer and
#     examples/rising_dye against the installed copy; the only fluidcore
#     header the consumer can see is the installed one.
#   MODE=subproject: builds and runs the consumer with the repository's source
#     tree added as a subdirectory, as add_subdirectory or FetchContent would.
# The consumer is built with -ffast-math, and must still get the plain loops'
# bits from the library. Everything happens in WORK_DIR, which is removed at
# the end, whatever the outcome.
#   cmake -DMODE=install|subproject -DSOURCE_DIR=... -DWORK_DIR=...
#         -DGENERATOR=... -DCXX_COMPILER=... -DBUILD_TYPE=... -DSANITIZE=ON|OFF
#         -DVERSION=... -P install_test.cmake
foreach(var MODE SOURCE_DIR WORK_DIR GENERATOR CXX_COMPILER BUILD_TYPE VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})

# Runs a command; on failure removes WORK_DIR and fails the test. The
# command's standard output is left in the variable `output`.
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE status OUTPUT_VARIABLE out)
  message("${out}")
  if(NOT status EQUAL 0)
    file(REMOVE_RECURSE ${WORK_DIR})
    message(FATAL_ERROR "failed (${status}): ${ARGV}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# Fails the test unless the last command printed a line matching `pattern`.
function(expect_output pattern)
  if(NOT output MATCHES "${pattern}")
    file(REMOVE_RECURSE ${WORK_DIR})
    message(FATAL_ERROR "expected output matching \"${pattern}\", got: ${output}")
  endif()
endfunction()

set(common -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
# In the sanitizer tree the installed library is built by the project's own
# sanitizer option, and the outside projects with the same flags, since an
# instrumented static library needs an instrumented link. A subproject gets
# them from the outside project's flags, like the rest of its code.
set(library_sanitize -DVANDREL_SANITIZE=OFF)
set(cxx_flags)
set(link_flags)
if(SANITIZE)
  set(library_sanitize -DVANDREL_SANITIZE=ON)
  set(cxx_flags "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
  set(link_flags "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
endif()
set(outside_flags "-DCMAKE_CXX_FLAGS=${cxx_flags}" ${link_flags})
set(consumer_flags "-DCMAKE_CXX_FLAGS=-ffast-math ${cxx_flags}" ${link_flags})

if(MODE STREQUAL "subproject")
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/consumer ${common}
      ${consumer_flags}
      -DFLUIDCORE_SOURCE_DIR=${SOURCE_DIR})
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer -j 4)
  run(${WORK_DIR}/consumer/consumer)
  expect_output("fluidcore matches the reference")
  file(REMOVE_RECURSE ${WORK_DIR})
  return()
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build ${common} ${library_sanitize}
    -DVANDREL_FLUIDCORE_ONLY=ON -DVANDREL_TESTS=OFF -DVANDREL_BENCH=OFF)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build -j 4)
run(${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${WORK_DIR}/prefix)

# The installed copy offers the public API and nothing else: one header, and
# as global symbols exactly the routines fluidcore.h declares (internals have
# internal linkage or live in the fluid_internal namespace). Under the
# address sanitizer each global also has a marker of the sanitizer's own
# (__odr_asan.<mangled name>), which is not the library's.
file(GLOB_RECURSE headers RELATIVE ${WORK_DIR}/prefix/include ${WORK_DIR}/prefix/include/*)
if(NOT headers STREQUAL "fluidcore/fluidcore.h")
  file(REMOVE_RECURSE ${WORK_DIR})
  message(FATAL_ERROR "installed headers: ${headers}; want fluidcore/fluidcore.h alone")
endif()
find_program(NM nm REQUIRED)
file(GLOB_RECURSE archives ${WORK_DIR}/prefix/*/libfluidcore.a)
run(${NM} -C -g --defined-only ${archives})
string(REPLACE "\n" ";" lines "${output}")
set(symbols "")
foreach(line ${lines})
  if(line MATCHES "^[0-9a-f]+ [A-Z] (.*)$")
    set(name "${CMAKE_MATCH_1}")
    if(NOT name MATCHES "^fluid_internal::" AND NOT name MATCHES "^__odr_asan[._]")
      string(REGEX REPLACE "\\(.*" "" name "${name}")
      list(APPEND symbols "${name}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES symbols)
list(SORT symbols)
set(public accumulate_source advect_field advect_masked_field allocate_cell_map allocate_field
    allocate_fluid_fields apply_rule carry_scalar clear_field clear_fluid_fields default_solver diffuse_field fluid_bind_rule fluid_release
    fluid_reserve free_cell_map free_field free_fluid_fields interior_sum plain_boundary project_masked_velocity
    project_velocity relax_linear step_scalar step_velocity)
list(SORT public)
if(NOT symbols STREQUAL public)
  file(REMOVE_RECURSE ${WORK_DIR})
  message(FATAL_ERROR "global symbols: ${symbols}\nwant exactly: ${public}")
endif()

# While the major version is 0, only the same minor version is compatible.
string(REGEX MATCH "^[0-9]+\\.[0-9]+" same_minor ${VERSION})
string(REGEX MATCH "^[0-9]+" major ${VERSION})
string(REGEX MATCH "^[0-9]+\\.([0-9]+)" ignored ${VERSION})
set(minor ${CMAKE_MATCH_1})
math(EXPR next_minor "${minor} + 1")
math(EXPR next_major "${major} + 1")
set(requests "${VERSION}:TRUE" "${same_minor}:TRUE" "${major}.${next_minor}:FALSE"
             "${next_major}.0:FALSE")
if(minor GREATER 0)
  math(EXPR previous_minor "${minor} - 1")
  list(APPEND requests "${major}.${previous_minor}:FALSE")
endif()
foreach(request ${requests})
  string(REPLACE ":" ";" request ${request})
  list(GET request 0 version)
  list(GET request 1 expect_found)
  file(REMOVE_RECURSE ${WORK_DIR}/probe)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/version_probe -B ${WORK_DIR}/probe
      -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DREQUEST=${version}
      -DEXPECT_FOUND=${expect_found})
endforeach()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/consumer ${common}
    ${consumer_flags}
    -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix
    -DFLUIDCORE_VERSION=${VERSION})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer)
expect_output("fluidcore matches the reference")

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/rising_dye -B ${WORK_DIR}/example ${common}
    ${outside_flags}
    -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/example)
run(${WORK_DIR}/example/rising_dye)
expect_output("^dye in the box after 50 cycles: [0-9]+\\.[0-9]+\n$")
file(REMOVE_RECURSE ${WORK_DIR})
