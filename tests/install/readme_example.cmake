# The README's "Using the solver" section shows the two examples as they
# are: examples/rising_dye/main.cpp in its first cpp block, and
# examples/obstacle/main.cpp in the one that holds its first line; fails
# when a block and its file differ.
#   cmake -DSOURCE_DIR=... -P readme_example.cmake
include(${CMAKE_CURRENT_LIST_DIR}/readme_block.cmake)
foreach(example rising_dye obstacle)
  file(READ ${SOURCE_DIR}/examples/${example}/main.cpp text)
  if(example STREQUAL "rising_dye")
    set(marker "")
  else()
    string(REGEX MATCH "^[^\n]*" marker "${text}")
  endif()
  readme_block(${SOURCE_DIR}/README.md cpp "${marker}" shown)
  if(NOT shown STREQUAL text)
    message(FATAL_ERROR "README.md's example is not examples/${example}/main.cpp; copy the file in")
  endif()
endforeach()
