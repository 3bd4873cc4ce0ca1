# Install rules of the solver library: the library (static, or with
# BUILD_SHARED_LIBS libfluidcore.so.VERSION with its soname and development
# links), its header and a CMake package, so that another project can use an
# installed copy with
#   find_package(fluidcore)
#   target_link_libraries(app PRIVATE fluidcore::fluidcore)
# The one header is fluidcore.h. The exported target fluidcore::fluidcore
# carries its include directory; the exactness flags the library was compiled
# with stay inside it. The version
# is compatible only with requests of the same major and minor number: while
# the major is 0, a minor release may break what the last one offered.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(fluidcore PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

set(fluidcore_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/fluidcore)
install(TARGETS fluidcore EXPORT fluidcoreTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/include/fluidcore/fluidcore.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/fluidcore)
install(EXPORT fluidcoreTargets NAMESPACE fluidcore:: FILE fluidcoreTargets.cmake
        DESTINATION ${fluidcore_package_dir})
configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/fluidcoreConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/fluidcoreConfig.cmake
  INSTALL_DESTINATION ${fluidcore_package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/fluidcoreConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/fluidcoreConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/fluidcoreConfigVersion.cmake
        DESTINATION ${fluidcore_package_dir})
