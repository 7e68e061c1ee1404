# Install rules and the Debian package. Every destination comes from GNUInstallDirs, so a
# packager can set CMAKE_INSTALL_BINDIR=games as Debian does for its games.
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
sumgrid_gzip(${PROJECT_SOURCE_DIR}/doc/changelog ${changelog_gz})
add_custom_target(sumgrid_docs ALL DEPENDS ${man_gz} ${changelog_gz})

install(TARGETS sumgrid RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright ${changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# make deb: cpack -G DEB in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sumgrid)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The sumgrid authors")
set(SUMGRID_MAINTAINER "The sumgrid authors <sumgrid@example.org>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")
set(CPACK_PACKAGE_CONTACT "${SUMGRID_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "number-deduction puzzle on an 80 x 25 text screen")
set(CPACK_PACKAGE_DESCRIPTION
"A board of hidden numbers sits between its row and column sums: the total of
each line and the total of the cells still open. Deduce the numbers, pay for
every guess from a small purse, buy a revealed cell or fresh open sums when you
are stuck, and grow the board level by level. Results go into one high-score
table for each of four difficulty classes.
.
The game draws a PC text screen of 80 x 25 cells, with its colours and
Cyrillic texts, in any terminal of at least 80 x 24.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # sumgrid_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
