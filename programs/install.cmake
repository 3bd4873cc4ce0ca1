# The install rules of the four programs, in `cmake --install` and in the
# `vandrel` Debian package (the component `programs`, programs/package.cmake):
# each program into bin/, its manual page into share/man/man6/ (section 6,
# games and demos: they are interactive demonstrations, not tools),
# compressed as Debian's policy wants where gzip is there, its desktop entry
# into share/applications/ and its icon into the hicolor theme's scalable
# apps. The pages, entries and icons sit beside each program's sources
# (programs/NAME/NAME.6.in, NAME.desktop, NAME.svg).
include(GNUInstallDirs)

# The date the manual pages carry and the changelog's entry for this
# version (programs/changelog.in): change both with the version.
set(VANDREL_RELEASE_DATE 2027-01-04)
set(VANDREL_RELEASE_DATE_RFC2822 "Mon, 04 Jan 2027 00:00:00 +0000")

set(vandrel_programs heatflow dragblock windtunnel plumeview)
# Built against a shared fluidcore, the programs look for it in the library
# directory of the same prefix, wherever the prefix is moved.
if(BUILD_SHARED_LIBS)
  file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(${vandrel_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
endif()
install(TARGETS ${vandrel_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT programs)

# Compressed with the best compression and without the file's name and
# time, so that the same page gives the same bytes (gzip -9n).
find_program(VANDREL_GZIP gzip)
set(manual_dir ${PROJECT_BINARY_DIR}/packaging/man)
foreach(program ${vandrel_programs})
  set(source_dir ${PROJECT_SOURCE_DIR}/programs/${program})
  set(VANDREL_MANUAL_DATE ${VANDREL_RELEASE_DATE})
  configure_file(${source_dir}/${program}.6.in ${manual_dir}/${program}.6 @ONLY)
  set(page ${manual_dir}/${program}.6)
  if(VANDREL_GZIP)
    execute_process(COMMAND ${VANDREL_GZIP} -9 -n -c INPUT_FILE ${page}
                    OUTPUT_FILE ${page}.gz RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip could not compress ${page}: ${status}")
    endif()
    set(page ${page}.gz)
  endif()
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT programs)
  install(FILES ${source_dir}/${program}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT programs)
  install(FILES ${source_dir}/${program}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT programs)
endforeach()
