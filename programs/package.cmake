# The Debian packages CPack makes in a build tree, `cpack -G DEB` (or
# scripts/package, which configures, builds and packages in a tree of its
# own):
#   vandrel_VERSION_ARCH.deb           the four programs (install component
#                                      `programs`, programs/install.cmake),
#                                      with their manual pages, desktop
#                                      entries and icons;
#   libfluidcore-dev_VERSION_ARCH.deb  the static library, its header, CMake
#                                      package and pkg-config module
#                                      (component `development`,
#                                      fluidcore/install.cmake).
# The version is the project's. The programs' Depends come from the shared
# libraries they link (dpkg-shlibdeps). The programs link fluidcore
# statically, so no run-time library package is needed; a shared build
# (BUILD_SHARED_LIBS) makes no packages. Each package carries its copyright
# file (from LICENSE) and the changelog; there are no maintainer scripts:
# the manual pages', desktop entries' and icons' databases are updated by
# the triggers of the packages that own them.
if(BUILD_SHARED_LIBS)
  message(STATUS "Debian packages: made from a static build only (scripts/package makes one); "
                 "this tree builds a shared fluidcore, so cpack has nothing to make here")
  return()
endif()

include(GNUInstallDirs)
set(VANDREL_MAINTAINER "The Vandrel authors <vandrel@example.org>")
# Each component and its package; a tree of fluidcore alone
# (VANDREL_FLUIDCORE_ONLY) makes libfluidcore-dev only.
set(vandrel_components development)
set(vandrel_package_names libfluidcore-dev)
if(NOT VANDREL_FLUIDCORE_ONLY)
  list(PREPEND vandrel_components programs)
  list(PREPEND vandrel_package_names vandrel)
endif()
find_program(VANDREL_GZIP gzip)

# The copyright file in Debian's machine-readable form, from LICENSE: its
# copyright line, and its text as the licence's (Expat is Debian's name for
# this MIT licence).
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(copyright_holder "")
set(license_text "")
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(copyright_holder "${CMAKE_MATCH_1}")
  elseif(copyright_holder STREQUAL "" OR (license_text STREQUAL "" AND line STREQUAL ""))
    # The title and the blank lines up to the text.
  elseif(line STREQUAL "")
    string(APPEND license_text " .\n")
  else()
    string(APPEND license_text " ${line}\n")
  endif()
endforeach()
if(copyright_holder STREQUAL "" OR license_text STREQUAL "")
  message(FATAL_ERROR "LICENSE has no line `Copyright (c) ...` followed by the licence's text")
endif()
set(packaging_dir ${PROJECT_BINARY_DIR}/packaging)
file(WRITE ${packaging_dir}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Vandrel

Files: *
Copyright: ${copyright_holder}
License: Expat
${license_text}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${packaging_dir}/changelog @ONLY)
set(changelog ${packaging_dir}/changelog)
if(VANDREL_GZIP)
  execute_process(COMMAND ${VANDREL_GZIP} -9 -n -c INPUT_FILE ${changelog}
                  OUTPUT_FILE ${changelog}.gz RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${changelog}: ${status}")
  endif()
  set(changelog ${changelog}.gz)
endif()
# Only in the packages: a plain `cmake --install` leaves them out.
foreach(component package IN ZIP_LISTS vandrel_components vandrel_package_names)
  install(FILES ${packaging_dir}/copyright ${changelog}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vandrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vandrel authors")
set(CPACK_PACKAGE_CONTACT "${VANDREL_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${vandrel_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE vandrel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME vandrel)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
"interactive real-time fluid simulations drawn with OpenGL
Four small programs that simulate an incompressible fluid on a square grid
in real time, with the stable-fluids method, and draw it with OpenGL
through GLUT:
 - heatflow: warm fluid rises from a heated row, cool fluid sinks;
 - dragblock: a stream parts around a block dragged with the mouse;
 - windtunnel: wind carries dye onto an obstacle and sheds a wake;
 - plumeview: a rising plume on a square in a 3D scene to walk around.
The mouse pours dye and pushes the fluid; each program's manual page lists
its keys and what it prints.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libfluidcore-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
"stable-fluids solver library of Vandrel (development files)
fluidcore simulates an incompressible fluid on a square grid: free
functions over float arrays, the same results bit for bit on every
instruction-set path (AVX-512, AVX2, portable), chosen at run time.
This package holds the static library, its header fluidcore/fluidcore.h,
its CMake package (find_package(fluidcore)) and its pkg-config module.")

include(CPack)
