# Uses fluidcore from a project outside the tree, in one of four ways:
#   MODE=install: builds fluidcore alone (VANDREL_FLUIDCORE_ONLY: no OpenGL,
#     GLUT or X11 is looked for), installs it into a fresh prefix, checks which
#     versions find_package accepts, then builds and runs the consumer and
#     examples/rising_dye against the installed copy, and the consumer once
#     more with its run and the static library inside a shared library of
#     its own; the only fluidcore header the consumer can see is the
#     installed one.
#   MODE=subproject: builds and runs the consumer with the repository's source
#     tree added as a subdirectory, as add_subdirectory or FetchContent would.
#   MODE=shared: builds with BUILD_SHARED_LIBS=ON (fluidcore alone unless
#     PROGRAMS is on), installs, removes the build tree, and checks the shared
#     library's files, soname and exported names; then builds and runs the
#     consumer against it and, with PROGRAMS, starts each installed program,
#     which must find the library in the prefix.
#   MODE=programs: builds the whole project as the README's plain recipe
#     does (tests off), installs it, and checks that the four programs are in
#     bin/ and start, beside the library's own files.
# The consumer is built with -ffast-math, and must still get the plain loops'
# bits from the library. Everything happens in WORK_DIR, which is removed at
# the end, whatever the outcome.
#   cmake -DMODE=install|subproject|shared|programs -DSOURCE_DIR=...
#         -DWORK_DIR=... -DGENERATOR=... -DCXX_COMPILER=... -DBUILD_TYPE=...
#         -DSANITIZE=ON|OFF -DVERSION=... [-DPROGRAMS=ON|OFF] -P install_test.cmake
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

# Removes WORK_DIR and fails the test with `text`.
function(fail text)
  file(REMOVE_RECURSE ${WORK_DIR})
  message(FATAL_ERROR "${text}")
endfunction()

# Fails the test unless the last command printed a line matching `pattern`.
function(expect_output pattern)
  if(NOT output MATCHES "${pattern}")
    fail("expected output matching \"${pattern}\", got: ${output}")
  endif()
endfunction()

# The public API: the routines fluidcore.h declares.
set(public accumulate_source advect_field advect_masked_field allocate_cell_map allocate_field
    allocate_fluid_fields apply_rule carry_scalar clear_field clear_fluid_fields default_solver diffuse_field fluid_check_rule fluid_release
    fluid_reserve free_cell_map free_field free_fluid_fields interior_sum plain_boundary project_masked_velocity
    project_velocity relax_linear step_scalar step_velocity)
list(SORT public)

# Fails the test unless the symbols `nm -C <table> --defined-only <file>`
# lists as global are exactly the public API. Internals have internal
# linkage or live in the fluid_internal namespace, whose names an archive's
# objects must show each other (table -g, a static library) but a shared
# library keeps hidden (table -D, its dynamic symbols). Under the address
# sanitizer each global also has a marker of the sanitizer's own
# (__odr_asan.<mangled name>), which is not the library's.
function(expect_public_symbols table file)
  find_program(NM nm REQUIRED)
  run(${NM} -C ${table} --defined-only ${file})
  string(REPLACE "\n" ";" lines "${output}")
  set(symbols "")
  foreach(line ${lines})
    if(line MATCHES "^[0-9a-f]+ [A-Z] (.*)$")
      set(name "${CMAKE_MATCH_1}")
      if(NOT (table STREQUAL "-g" AND name MATCHES "^fluid_internal::") AND
         NOT name MATCHES "^__odr_asan[._]")
        string(REGEX REPLACE "\\(.*" "" name "${name}")
        list(APPEND symbols "${name}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES symbols)
  list(SORT symbols)
  if(NOT symbols STREQUAL public)
    fail("global symbols of ${file}: ${symbols}\nwant exactly: ${public}")
  endif()
endfunction()

# Fails the test unless each of the four programs is installed in
# prefix/bin and starts: with no display to open, it gets as far as GLUT's
# start-up, which says so and exits non-zero. A program that cannot be
# loaded (a shared library not found) fails differently.
function(expect_programs prefix)
  foreach(program heatflow dragblock windtunnel plumeview)
    set(path ${prefix}/bin/${program})
    if(NOT EXISTS ${path})
      fail("${path} is not installed")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY ${path}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(status EQUAL 0 OR NOT err MATCHES "failed to open display")
      fail("${path} with no display: status ${status}, stderr: ${err}")
    endif()
  endforeach()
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
  set(link_flags "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"
                 "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined")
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

set(prefix ${WORK_DIR}/prefix)
string(REGEX MATCH "^[0-9]+\\.[0-9]+" same_minor ${VERSION})

# Builds the consumer in WORK_DIR/name against the copy installed in prefix
# (extra arguments go to its configuration), runs it and fails the test
# unless it got the plain loops' bits.
function(run_consumer name)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/${name} ${common}
      ${consumer_flags}
      -DCMAKE_PREFIX_PATH=${prefix}
      -DFLUIDCORE_VERSION=${VERSION} ${ARGN})
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/${name})
  run(${WORK_DIR}/${name}/consumer)
  expect_output("fluidcore matches the reference")
endfunction()

if(MODE STREQUAL "programs")
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build ${common} ${library_sanitize}
      -DVANDREL_TESTS=OFF)
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/build -j 4)
  run(${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${prefix})
  expect_programs(${prefix})
  # The library's own files are installed as they are without the programs.
  file(GLOB_RECURSE library_files RELATIVE ${prefix} ${prefix}/*/libfluidcore*
       ${prefix}/include/* ${prefix}/*/fluidcoreConfig.cmake)
  list(TRANSFORM library_files REPLACE ".*/" "")
  list(SORT library_files)
  if(NOT library_files STREQUAL "fluidcore.h;fluidcoreConfig.cmake;libfluidcore.a")
    fail("installed beside the programs: ${library_files}; want libfluidcore.a, fluidcore.h and the package")
  endif()
  file(REMOVE_RECURSE ${WORK_DIR})
  return()
endif()

if(MODE STREQUAL "shared")
  set(fluidcore_only ON)
  if(PROGRAMS)
    set(fluidcore_only OFF)
  endif()
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build ${common} ${library_sanitize}
      -DBUILD_SHARED_LIBS=ON -DVANDREL_FLUIDCORE_ONLY=${fluidcore_only} -DVANDREL_TESTS=OFF
      -DVANDREL_BENCH=OFF)
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/build -j 4)
  run(${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${prefix})
  # From here on only the installed copy can be found.
  file(REMOVE_RECURSE ${WORK_DIR}/build)

  # The library itself, named by the full version, its soname link (major
  # and minor: while the major is 0, a minor release may break the ABI) and
  # the link the linker looks for; no static library.
  file(GLOB_RECURSE libraries ${prefix}/*/libfluidcore*)
  set(names)
  foreach(library ${libraries})
    get_filename_component(name ${library} NAME)
    list(APPEND names ${name})
    if(name STREQUAL "libfluidcore.so.${VERSION}")
      set(shared_library ${library})
    endif()
  endforeach()
  list(SORT names)
  if(NOT names STREQUAL "libfluidcore.so;libfluidcore.so.${same_minor};libfluidcore.so.${VERSION}")
    fail("installed libraries: ${names}; want libfluidcore.so, .so.${same_minor} and .so.${VERSION}")
  endif()
  string(REPLACE "." "\\." soname "libfluidcore.so.${same_minor}")
  find_program(READELF readelf REQUIRED)
  run(${READELF} -d ${shared_library})
  expect_output("\\(SONAME\\)[^\n]*\\[${soname}\\]")
  # Its dynamic symbols: the public API and nothing else.
  expect_public_symbols(-D ${shared_library})

  run_consumer(consumer)
  run(${READELF} -d ${WORK_DIR}/consumer/consumer)
  expect_output("\\(NEEDED\\)[^\n]*\\[${soname}\\]")
  if(PROGRAMS)
    expect_programs(${prefix})
  endif()
  file(REMOVE_RECURSE ${WORK_DIR})
  return()
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build ${common} ${library_sanitize}
    -DVANDREL_FLUIDCORE_ONLY=ON -DVANDREL_TESTS=OFF -DVANDREL_BENCH=OFF)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build -j 4)
run(${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${prefix})

# The installed copy offers the public API and nothing else: one header, and
# as global symbols exactly the routines fluidcore.h declares.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
if(NOT headers STREQUAL "fluidcore/fluidcore.h")
  fail("installed headers: ${headers}; want fluidcore/fluidcore.h alone")
endif()
file(GLOB_RECURSE archives ${prefix}/*/libfluidcore.a)
expect_public_symbols(-g "${archives}")

# While the major version is 0, only the same minor version is compatible.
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
      -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} -DREQUEST=${version}
      -DEXPECT_FOUND=${expect_found})
endforeach()

run_consumer(consumer)
# The static library inside a shared library of the consumer's own, which
# needs its code position-independent.
run_consumer(consumer_shared -DCONSUMER_SHARED_LIBRARY=ON)

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/rising_dye -B ${WORK_DIR}/example ${common}
    ${outside_flags}
    -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/example)
run(${WORK_DIR}/example/rising_dye)
expect_output("^dye in the box after 50 cycles: [0-9]+\\.[0-9]+\n$")
file(REMOVE_RECURSE ${WORK_DIR})
