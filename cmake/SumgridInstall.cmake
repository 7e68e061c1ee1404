# Install rules. Every destination comes from GNUInstallDirs, so a packager can set
# CMAKE_INSTALL_BINDIR=games as Debian does for its games; debian/ packages what they install.
include_guard(GLOBAL)
include(GNUInstallDirs)

find_program(SUMGRID_GZIP gzip REQUIRED)

# Debian wants documentation compressed with gzip -9n: no name, no time stamp, so the same
# sources give the same bytes.
function(sumgrid_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${SUMGRID_GZIP} -9n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
endfunction()

set(man_gz ${PROJECT_BINARY_DIR}/sumgrid.6.gz)
set(changelog_gz ${PROJECT_BINARY_DIR}/changelog.gz)
sumgrid_gzip(${PROJECT_SOURCE_DIR}/doc/sumgrid.6 ${man_gz})
sumgrid_gzip(${PROJECT_SOURCE_DIR}/debian/changelog ${changelog_gz})
add_custom_target(sumgrid_docs ALL DEPENDS ${man_gz} ${changelog_gz})

# The menu entry starts the game by its installed path, in a terminal.
configure_file(${PROJECT_SOURCE_DIR}/data/sumgrid.desktop.in ${PROJECT_BINARY_DIR}/sumgrid.desktop @ONLY)

install(TARGETS sumgrid RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_BINARY_DIR}/sumgrid.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/sumgrid.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/data/org.example.sumgrid.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

if(SUMGRID_SYSTEM_SCORES)
  install(TARGETS record-score RUNTIME DESTINATION ${SUMGRID_HELPER_DIR})
  install(PROGRAMS ${PROJECT_BINARY_DIR}/setup-score-dir DESTINATION ${SUMGRID_HELPER_DIR})
  # Into the running system (no DESTDIR) as root: record-score setgid games and the tables'
  # directory made, as the package does. Otherwise whoever packages the files does it.
  install(CODE "set(helper_dir \"${SUMGRID_HELPER_DIR}\")")
  install(CODE [[
    cmake_path(ABSOLUTE_PATH helper_dir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
    execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
    if("$ENV{DESTDIR}" STREQUAL "" AND uid STREQUAL "0")
      execute_process(COMMAND chown root:games "${helper_dir}/record-score" COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND chmod 2755 "${helper_dir}/record-score" COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND "${helper_dir}/setup-score-dir" COMMAND_ERROR_IS_FATAL ANY)
    else()
      message(NOTICE "record-score is to be installed root:games, mode 2755, and "
                     "${helper_dir}/setup-score-dir run as root once, where the files go")
    endif()
  ]])
endif()
