# Install rules of the solver library: the library (static, or with
# BUILD_SHARED_LIBS libfluidcore.so.VERSION with its soname and development
# links), its header, a CMake package and a pkg-config module, so that
# another project can use an installed copy with
#   find_package(fluidcore)
#   target_link_libraries(app PRIVATE fluidcore::fluidcore)
# or with `pkg-config --cflags --libs fluidcore`. They are installed only
# with FLUIDCORE_INSTALL (on when this tree is the top project): a project
# that adds the tree as source installs its own files, not fluidcore's,
# unless it asks. The one header is fluidcore.h. The exported target fluidcore::fluidcore
# carries its include directory; the exactness flags the library was compiled
# with stay inside it. The version
# is compatible only with requests of the same major and minor number: while
# the major is 0, a minor release may break what the last one offered. All of
# them are the install component `development`, which the Debian package
# libfluidcore-dev is made of (programs/package.cmake).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(fluidcore PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

if(NOT FLUIDCORE_INSTALL)
  return()
endif()

set(fluidcore_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/fluidcore)
install(TARGETS fluidcore EXPORT fluidcoreTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/include/fluidcore/fluidcore.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/fluidcore COMPONENT development)
install(EXPORT fluidcoreTargets NAMESPACE fluidcore:: FILE fluidcoreTargets.cmake
        DESTINATION ${fluidcore_package_dir} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/fluidcoreConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/fluidcoreConfig.cmake
  INSTALL_DESTINATION ${fluidcore_package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/fluidcoreConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/fluidcoreConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/fluidcoreConfigVersion.cmake
        DESTINATION ${fluidcore_package_dir} COMPONENT development)

# The pkg-config module. Its prefix is the one above its own directory, so
# that it holds wherever the files are installed (`cmake --install --prefix`
# chooses only then); directories given as absolute paths stay as they are.
# A static library's own needs (the per-thread state's pthread calls) are for
# `pkg-config --static`; a shared one carries them itself.
set(fluidcore_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE ${fluidcore_pc_dir})
  set(fluidcore_pc_prefix ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH fluidcore_pc_up /prefix/${fluidcore_pc_dir} /prefix)
  string(REGEX REPLACE "/$" "" fluidcore_pc_up ${fluidcore_pc_up})
  set(fluidcore_pc_prefix "\${pcfiledir}/${fluidcore_pc_up}")
endif()
foreach(dir INCLUDEDIR LIBDIR)
  string(TOLOWER ${dir} name)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${dir}})
    set(fluidcore_pc_${name} ${CMAKE_INSTALL_${dir}})
  else()
    set(fluidcore_pc_${name} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(fluidcore_pc_libs_private "")
if(NOT BUILD_SHARED_LIBS)
  set(fluidcore_pc_libs_private "Libs.private: -pthread")
endif()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/fluidcore.pc.in ${CMAKE_CURRENT_BINARY_DIR}/fluidcore.pc
               @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/fluidcore.pc DESTINATION ${fluidcore_pc_dir}
        COMPONENT development)
