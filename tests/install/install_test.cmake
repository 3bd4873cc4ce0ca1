# Uses fluidcore from a project outside the tree, in one of five ways:
#   MODE=install: builds fluidcore alone (VANDREL_FLUIDCORE_ONLY: no OpenGL,
#     GLUT or X11 is looked for), installs it into a fresh prefix, checks which
#     versions find_package accepts, then builds and runs the consumer and
#     the examples (examples/rising_dye, examples/obstacle) against the
#     installed copy, the consumer once more with its run and the static
#     library inside a shared library of its own, and once compiled by hand
#     with no flags of fluidcore's but `pkg-config --cflags --libs
#     fluidcore` (the static library is inside it: it runs as it is); the
#     only fluidcore header the consumer can see is the installed one.
#   MODE=subproject: builds and runs the consumer with the repository's source
#     tree added as a subdirectory, as add_subdirectory or FetchContent would;
#     its `cmake --install` installs the consumer's files and none of
#     fluidcore's, and all of them once FLUIDCORE_INSTALL is turned on.
#   MODE=fetchcontent: builds the README's FetchContent project (its cmake
#     block with FetchContent_Declare) around
#     examples/rising_dye/main.cpp, with FetchContent pointed at this source
#     tree instead of the repository, and runs it.
#   MODE=shared: builds with BUILD_SHARED_LIBS=ON (fluidcore alone unless
#     PROGRAMS is on), installs, removes the build tree, and checks the shared
#     library's files, soname and exported names, and that none of its own
#     calls of those names goes through the PLT; then builds and runs the
#     consumer against it, by find_package and by pkg-config (where, with
#     the module's flags alone, it cannot load the library until
#     LD_LIBRARY_PATH or a run path names its directory), and, with
#     PROGRAMS, starts each installed program, which must find the library
#     in the prefix.
#   MODE=programs: builds the whole project as the README's plain recipe
#     does (tests off), installs it, and checks that the four programs are in
#     bin/ and start, beside the library's own files.
# The consumer is built with -ffast-math, and must still get the plain loops'
# bits from the library; it checks that fluidcore.h's version is the one of
# the package it was found through, and prints the path it ran on.
# Everything happens in WORK_DIR, which is removed at the end, whatever the
# outcome.
#   cmake -DMODE=install|subproject|fetchcontent|shared|programs -DSOURCE_DIR=...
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
    allocate_fluid_fields apply_rule carry_scalar clear_field clear_fluid_fields default_solver diffuse_field fluid_check_rule
    fluid_add_disc fluid_build_obstacle_rule fluid_kinetic_energy fluid_max_divergence fluid_max_speed
    fluid_obstacle_rule_capacity fluid_path_name fluid_path_names fluid_release fluid_use_path
    fluid_reserve fluid_set_threads fluid_threads free_cell_map free_field free_fluid_fields interior_sum plain_boundary project_masked_velocity
    project_velocity relax_linear step_scalar step_velocity)
list(SORT public)

# Fails the test unless the symbols `nm -C <table> --defined-only <file>`
# lists as global are exactly the public API. Internals have internal
# linkage or live in the fluid_internal namespace, whose names an archive's
# objects must show each other (table -g, a static library) but a shared
# library keeps hidden (table -D, its dynamic symbols). Under the address
# sanitizer each global also has a marker of the sanitizer's own
# (__odr_asan.<mangled name>), which is not the library's. An inline
# variable of fluidcore.h (FLUID_PLAIN_RULE) is every user's own copy, listed
# as a unique global (u) by GCC and as a weak object (V) by clang: neither
# counts.
function(expect_public_symbols table file)
  find_program(NM nm REQUIRED)
  run(${NM} -C ${table} --defined-only ${file})
  string(REPLACE "\n" ";" lines "${output}")
  set(symbols "")
  foreach(line ${lines})
    if(line MATCHES "^[0-9a-f]+ [A-UW-Z] (.*)$")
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

# Fails the test unless the shared library's calls to its own exported
# routines are direct: no call or jump in its code goes through a PLT entry
# of one of its exported names, and it has no PLT slot (a JUMP_SLOT
# relocation) for one. Through the PLT, a library preloaded with LD_PRELOAD
# that defines such a name would take the library's own calls (say
# step_velocity's accumulate_source). Calls to other libraries' routines
# (malloc, the sanitizers') go through the PLT as they should.
function(expect_direct_own_calls file)
  find_program(NM nm REQUIRED)
  find_program(OBJDUMP objdump REQUIRED)
  run(${NM} -D --defined-only ${file})
  string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" lines "${output}")
  set(exported "")
  foreach(line ${lines})
    string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] ([^@]+).*" "\\1" name "${line}")
    list(APPEND exported "${name}")
  endforeach()
  if(NOT exported)
    fail("nm -D found no exported names in ${file}")
  endif()
  # The disassembly is long (megabytes under the sanitizers): only its
  # lines that reach a PLT entry come back.
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${file}
                  COMMAND grep -E "(call|jmp)[^<]*<[^>]*@plt>"
                  RESULT_VARIABLE status OUTPUT_VARIABLE calls)
  if(NOT status MATCHES "^[01]$")
    fail("objdump -d ${file} failed: ${status}")
  endif()
  execute_process(COMMAND ${OBJDUMP} -R ${file} RESULT_VARIABLE status OUTPUT_VARIABLE relocations)
  if(NOT status EQUAL 0)
    fail("objdump -R ${file} failed: ${status}")
  endif()
  string(REGEX MATCHALL "<[^>@\n]+@plt>" through_plt "${calls}")
  list(TRANSFORM through_plt REPLACE "^<([^@]+)@plt>$" "\\1")
  string(REGEX MATCHALL "JUMP_SLOT[ \t]+[^ \t\n@]+" slots "${relocations}")
  list(TRANSFORM slots REPLACE "^JUMP_SLOT[ \t]+" "")
  set(own "")
  foreach(name ${through_plt} ${slots})
    list(FIND exported "${name}" at)
    if(at GREATER -1)
      list(APPEND own "${name}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES own)
  if(own)
    fail("${file} calls its own exported routines through the PLT, where a preloaded library can take the calls: ${own}")
  endif()
endfunction()

# Fails the test unless the consumer's last run printed that it matched the
# plain loops, with the version this tree has and one of the four paths.
function(expect_consumer_output)
  string(REPLACE "." "\\." version "${VERSION}")
  expect_output("^fluidcore ${version} on the (avx512|avx2|portable16|plain) path matches the reference\n$")
endfunction()

# Fails the test unless the files under prefix, by name, are exactly `names`
# (a sorted list).
function(expect_installed prefix names)
  file(GLOB_RECURSE files ${prefix}/*)
  list(TRANSFORM files REPLACE ".*/" "")
  list(SORT files)
  if(NOT files STREQUAL names)
    fail("installed in ${prefix}: ${files}\nwant exactly: ${names}")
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
  expect_consumer_output()

  # Its own install leaves fluidcore out...
  run(${CMAKE_COMMAND} --install ${WORK_DIR}/consumer --prefix ${WORK_DIR}/without)
  expect_installed(${WORK_DIR}/without "consumer")
  # ... unless it asks for fluidcore's files too (a new configuration of the
  # same build; nothing is compiled again).
  run(${CMAKE_COMMAND} -DFLUIDCORE_INSTALL=ON ${WORK_DIR}/consumer)
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer -j 4)
  run(${CMAKE_COMMAND} --install ${WORK_DIR}/consumer --prefix ${WORK_DIR}/with)
  string(TOLOWER "${BUILD_TYPE}" config)
  expect_installed(${WORK_DIR}/with "consumer;fluidcore.h;fluidcore.pc;fluidcoreConfig.cmake;\
fluidcoreConfigVersion.cmake;fluidcoreTargets-${config}.cmake;fluidcoreTargets.cmake;libfluidcore.a")
  file(REMOVE_RECURSE ${WORK_DIR})
  return()
endif()

if(MODE STREQUAL "fetchcontent")
  include(${CMAKE_CURRENT_LIST_DIR}/readme_block.cmake)
  readme_block(${SOURCE_DIR}/README.md cmake "FetchContent_Declare" project)
  file(WRITE ${WORK_DIR}/app/CMakeLists.txt "${project}")
  file(COPY ${SOURCE_DIR}/examples/rising_dye/main.cpp DESTINATION ${WORK_DIR}/app)
  run(${CMAKE_COMMAND} -S ${WORK_DIR}/app -B ${WORK_DIR}/build ${common} ${outside_flags}
      -DFETCHCONTENT_SOURCE_DIR_FLUIDCORE=${SOURCE_DIR})
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/build -j 4)
  if(NOT EXISTS ${WORK_DIR}/build/app)
    fail("the README's FetchContent project built no program `app`")
  endif()
  run(${WORK_DIR}/build/app)
  expect_output("^dye in the box after 50 cycles: [0-9]+\\.[0-9]+; kinetic energy [0-9]+\\.[0-9]+\n$")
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
  expect_consumer_output()
endfunction()

# Compiles and links the consumer in WORK_DIR/name with the compiler alone,
# with pkg-config's flags for the copy in prefix as the only ones that come
# from fluidcore (its own are -ffast-math, the version it expects, read from
# the module, and the sanitizers'), runs it and fails the test unless it got
# the plain loops' bits. The module's version must be this tree's. A shared
# library outside the loader's path is the README's case: built with the
# module's flags alone, the program cannot load it; the loader finds it
# through LD_LIBRARY_PATH set to the module's libdir, or through a run path
# to it given at the link (-Wl,-rpath), with no LD_LIBRARY_PATH.
function(run_pkg_config_consumer name)
  find_program(PKG_CONFIG pkg-config REQUIRED)
  file(GLOB_RECURSE modules ${prefix}/*/fluidcore.pc)
  if(NOT modules)
    fail("no fluidcore.pc installed in ${prefix}")
  endif()
  get_filename_component(module_dir "${modules}" DIRECTORY)
  # Only the installed module can be found.
  set(pkg_config ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH PKG_CONFIG_LIBDIR=${module_dir}
                 ${PKG_CONFIG})
  run(${pkg_config} --modversion fluidcore)
  string(STRIP "${output}" module_version)
  if(NOT module_version STREQUAL VERSION)
    fail("fluidcore.pc says version ${module_version}; the project is ${VERSION}")
  endif()
  run(${pkg_config} --variable=libdir fluidcore)
  string(STRIP "${output}" libdir)
  run(${pkg_config} --cflags --libs fluidcore)
  separate_arguments(module_flags UNIX_COMMAND "${output}")
  separate_arguments(sanitize_flags UNIX_COMMAND "${cxx_flags}")
  string(REPLACE "." ";" want ${VERSION})
  list(GET want 0 want_major)
  list(GET want 1 want_minor)
  list(GET want 2 want_patch)
  set(consumer ${SOURCE_DIR}/tests/install/consumer)
  set(compile ${CXX_COMPILER} -std=c++20 -ffast-math ${sanitize_flags}
      -DCONSUMER_WANT_MAJOR=${want_major} -DCONSUMER_WANT_MINOR=${want_minor}
      -DCONSUMER_WANT_PATCH=${want_patch}
      ${consumer}/main.cpp ${consumer}/run.cpp ${module_flags})
  set(program ${WORK_DIR}/${name}/consumer)
  set(no_loader_path ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH)
  file(MAKE_DIRECTORY ${WORK_DIR}/${name})
  run(${compile} -o ${program})
  file(GLOB shared_libraries ${libdir}/libfluidcore.so*)
  if(NOT shared_libraries)
    # The static library is inside the program: it runs as it is.
    run(${no_loader_path} ${program})
    expect_consumer_output()
    return()
  endif()

  execute_process(COMMAND ${no_loader_path} ${program}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "." "\\." soname "libfluidcore.so.${same_minor}")
  if(status EQUAL 0 OR NOT err MATCHES "error while loading shared libraries: ${soname}")
    fail("${program}, linked with pkg-config's flags alone, should not find the shared library "
         "outside the loader's path; status ${status}, stderr: ${err}")
  endif()
  run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${program})
  expect_consumer_output()

  run(${compile} -Wl,-rpath,${libdir} -o ${program})
  run(${no_loader_path} ${program})
  expect_consumer_output()
endfunction()

if(MODE STREQUAL "programs")
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build ${common} ${library_sanitize}
      -DVANDREL_TESTS=OFF)
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/build -j 4)
  run(${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${prefix})
  expect_programs(${prefix})
  # The library's own files are installed as they are without the programs:
  # this tree is the top project.
  file(GLOB_RECURSE library_files RELATIVE ${prefix} ${prefix}/*/libfluidcore*
       ${prefix}/include/* ${prefix}/*/fluidcoreConfig.cmake ${prefix}/*/fluidcore.pc)
  list(TRANSFORM library_files REPLACE ".*/" "")
  list(SORT library_files)
  if(NOT library_files STREQUAL "fluidcore.h;fluidcore.pc;fluidcoreConfig.cmake;libfluidcore.a")
    fail("installed beside the programs: ${library_files}; want libfluidcore.a, fluidcore.h, the CMake package and the pkg-config module")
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
  # Its own calls of them bind inside it.
  expect_direct_own_calls(${shared_library})

  run_consumer(consumer)
  run(${READELF} -d ${WORK_DIR}/consumer/consumer)
  expect_output("\\(NEEDED\\)[^\n]*\\[${soname}\\]")
  run_pkg_config_consumer(pkg_config_consumer)
  run(${READELF} -d ${WORK_DIR}/pkg_config_consumer/consumer)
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
run_pkg_config_consumer(pkg_config_consumer)

# Builds examples/name against the copy installed in prefix, runs it and
# fails the test unless it printed what `pattern` matches.
function(run_example name pattern)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/${name} -B ${WORK_DIR}/example_${name} ${common}
      ${outside_flags}
      -DCMAKE_PREFIX_PATH=${prefix})
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/example_${name})
  run(${WORK_DIR}/example_${name}/${name})
  expect_output("${pattern}")
endfunction()

set(number "[0-9]+\\.[0-9]+")
run_example(rising_dye "^dye in the box after 50 cycles: ${number}; kinetic energy ${number}\n$")
# Some smoke must have got past each obstacle, in its own box.
set(past "smoke after 120 cycles: ${number} in the fluid, [1-9][0-9]*\\.[0-9]+ above it; mean speed \
${number}\n")
run_example(obstacle "^disc: ${past}plate: ${past}$")
file(REMOVE_RECURSE ${WORK_DIR})
