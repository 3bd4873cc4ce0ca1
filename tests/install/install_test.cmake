# Builds fluidcore alone (VANDREL_FLUIDCORE_ONLY: no OpenGL, GLUT or X11 is
# looked for), installs it into a fresh prefix, then configures, builds and
# runs a small outside project against the installed copy through
# find_package(fluidcore VERSION). The outside project gets the plain
# reference copied beside it, so the only fluidcore.h it can see is the
# installed one. Everything happens in WORK_DIR, which is removed at the end,
# whatever the outcome.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCXX_COMPILER=...
#         -DBUILD_TYPE=... -DSANITIZE=ON|OFF -DVERSION=... -P install_test.cmake
foreach(var SOURCE_DIR WORK_DIR GENERATOR CXX_COMPILER BUILD_TYPE VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})

# Runs a command; on failure removes WORK_DIR and fails the test.
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE_RECURSE ${WORK_DIR})
    message(FATAL_ERROR "failed (${status}): ${ARGV}")
  endif()
endfunction()

set(common -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
# In the sanitizer tree the library is built by the project's own sanitizer
# option, and the outside project with the same flags, since an instrumented
# static library needs an instrumented link.
set(library_sanitize -DVANDREL_SANITIZE=OFF)
set(consumer_flags)
if(SANITIZE)
  set(library_sanitize -DVANDREL_SANITIZE=ON)
  set(sanitize_flags "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
  set(consumer_flags "-DCMAKE_CXX_FLAGS=${sanitize_flags}"
                     "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build ${common} ${library_sanitize}
    -DVANDREL_FLUIDCORE_ONLY=ON -DVANDREL_TESTS=OFF -DVANDREL_BENCH=OFF)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build -j 4)
run(${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${WORK_DIR}/prefix)

file(COPY ${SOURCE_DIR}/tests/reference/reference.h ${SOURCE_DIR}/tests/reference/reference.cpp
     DESTINATION ${WORK_DIR}/ref/tests/reference)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/consumer ${common}
    ${consumer_flags}
    -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix
    -DFLUIDCORE_VERSION=${VERSION}
    -DREFERENCE_DIR=${WORK_DIR}/ref)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer)
file(REMOVE_RECURSE ${WORK_DIR})
