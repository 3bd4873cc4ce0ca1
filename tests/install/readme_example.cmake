# The README's "Using the solver" section shows examples/rising_dye/main.cpp
# in its first cpp block; fails when the two differ.
#   cmake -DSOURCE_DIR=... -P readme_example.cmake
include(${CMAKE_CURRENT_LIST_DIR}/readme_block.cmake)
file(READ ${SOURCE_DIR}/examples/rising_dye/main.cpp example)
readme_block(${SOURCE_DIR}/README.md cpp "" shown)
if(NOT shown STREQUAL example)
  message(FATAL_ERROR "README.md's example is not examples/rising_dye/main.cpp; copy the file in")
endif()
