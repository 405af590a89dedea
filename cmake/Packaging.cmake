# Installation and packaging: the programs (cmake/QuelmyrProgram.cmake)
# into bin/, their manual pages into share/man/man1/, and into
# share/doc/quelmyr-convert/ the README, the copyright file (the licence, in
# Debian's machine-readable format) and the changelog; and a Debian package
# of all of it (cpack -G DEB).
include(GNUInstallDirs)
set(QUELMYR_PACKAGE quelmyr-convert)
set(QUELMYR_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QUELMYR_PACKAGE})
set(CPACK_PACKAGE_VENDOR "Quelmyr converter maintainers")
set(CPACK_PACKAGE_CONTACT "Quelmyr converter maintainers <maintainers@quelmyr.invalid>")

# quelmyr_compressed(SOURCE OUTPUT_VARIABLE): SOURCE compressed as Debian
# keeps manual pages and changelogs (gzip -9 -n: no name, no time stamp, so
# the same file gives the same bytes); SOURCE itself where gzip is missing.
find_program(QUELMYR_GZIP gzip)
function(quelmyr_compressed source output_variable)
  if(NOT QUELMYR_GZIP)
    set(${output_variable} ${source} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${source}.gz
    COMMAND ${QUELMYR_GZIP} -9 -n -c ${source} > ${source}.gz
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(${output_variable} ${source}.gz PARENT_SCOPE)
endfunction()

# The manual pages, man/PROGRAM.1 of each program, carry the version:
# QUELMYR_VERSIONED_MAN_PAGES are the pages with it filled in,
# QUELMYR_MAN_PAGES the same compressed to install. What the pages say
# alike is written once, in man/shared/NAME.roff, and stands in each page
# for @MAN_NAME@; in a piece, @PROGRAM@ is the page's program and @UPPER_FILE@,
# @LOWER_FILE@ and @UPPER_BASE@ its first file's names (the MAN_FILE of
# its quelmyr_add_program).
set(QUELMYR_MAN_SHARED synopsis options keys backup signals environment reliability security windows)
set(QUELMYR_VERSIONED_MAN_PAGES)
set(QUELMYR_MAN_PAGES)
quelmyr_programs(programs)
foreach(program IN LISTS programs)
  set(PROGRAM ${program})
  get_target_property(UPPER_BASE ${program} QUELMYR_MAN_FILE)
  set(UPPER_FILE DATA/${UPPER_BASE})
  string(TOLOWER ${UPPER_FILE} LOWER_FILE)
  foreach(piece ${QUELMYR_MAN_SHARED})
    set(source ${PROJECT_SOURCE_DIR}/man/shared/${piece}.roff)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} text)
    string(REGEX REPLACE "\n$" "" text "${text}")
    string(CONFIGURE "${text}" text @ONLY)
    string(TOUPPER ${piece} name)
    set(MAN_${name} "${text}")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/man/${program}.1 ${PROJECT_BINARY_DIR}/man/${program}.1 @ONLY)
  list(APPEND QUELMYR_VERSIONED_MAN_PAGES ${PROJECT_BINARY_DIR}/man/${program}.1)
  quelmyr_compressed(${PROJECT_BINARY_DIR}/man/${program}.1 compressed)
  list(APPEND QUELMYR_MAN_PAGES ${compressed})
endforeach()

# The changelog is Debian's format; its newest entry is this version.
set(QUELMYR_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${QUELMYR_CHANGELOG} newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^${QUELMYR_PACKAGE} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "The newest entry of packaging/changelog is '${newest}': "
                      "it must be the one for ${QUELMYR_PACKAGE} ${PROJECT_VERSION}.")
endif()
configure_file(${QUELMYR_CHANGELOG} ${PROJECT_BINARY_DIR}/doc/changelog COPYONLY)
quelmyr_compressed(${PROJECT_BINARY_DIR}/doc/changelog QUELMYR_CHANGELOG_INSTALLED)

# The copyright file, made from LICENSE: its copyright line, and its text
# indented as the format wants (an empty line becomes " .").
string(REPLACE "\n\n" "\n.\n" QUELMYR_COPYRIGHT_TEXT "${QUELMYR_LICENCE_TEXT}")
string(REPLACE "\n" "\n " QUELMYR_COPYRIGHT_TEXT " ${QUELMYR_COPYRIGHT_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)

add_custom_target(documentation ALL DEPENDS ${QUELMYR_MAN_PAGES} ${QUELMYR_CHANGELOG_INSTALLED})
install(FILES ${QUELMYR_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/doc/copyright
              ${QUELMYR_CHANGELOG_INSTALLED}
        DESTINATION ${QUELMYR_DOC_DIR})

set(CPACK_PACKAGE_NAME ${QUELMYR_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The summary spans the releases from the first program's to the last one's;
# the long description names each program with the SUMMARY of its
# quelmyr_add_program. CPack puts the summary above it and indents it as the
# control file wants; the text is filled into lines of at most 75
# characters. CPACK_VERBATIM_VARIABLES hands the backslashes of the DOS
# paths to CPack as they are.
quelmyr_programs(programs)
list(GET programs 0 first)
list(GET programs -1 last)
get_target_property(first_releases ${first} QUELMYR_RELEASES)
get_target_property(last_releases ${last} QUELMYR_RELEASES)
string(REGEX REPLACE " to .*" "" oldest "${first_releases}")
string(REPLACE " or " "/" oldest "${oldest}")
string(REGEX REPLACE ".* to " "" newest "${last_releases}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "upgrade the data files of a Quelmyr game from release ${oldest} to ${newest}")
set(clauses)
foreach(program IN LISTS programs)
  get_target_property(summary ${program} QUELMYR_SUMMARY)
  list(APPEND clauses "${program} ${summary}")
endforeach()
list(JOIN clauses "; " clauses)
set(description "The operator of a Quelmyr game runs these programs once, in the game's directory and after \
making a backup, to move the installation to a newer release: ${clauses}. Each file is rewritten through a \
temporary file that takes its place only when it is complete.")
# TEXT filled greedily into lines of at most WIDTH characters, at its spaces.
# Its words are taken as a CMake list, so a semicolon in TEXT stands in for
# another character meanwhile.
function(quelmyr_filled text width output_variable)
  string(ASCII 1 semicolon)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE " " ";" words "${text}")
  set(filled "")
  set(line "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line STREQUAL "")
      set(line "${word}")
    elseif(length GREATER width)
      string(APPEND filled "${line}\n")
      set(line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  string(REPLACE "${semicolon}" ";" filled "${filled}${line}")
  set(${output_variable} "${filled}" PARENT_SCOPE)
endfunction()
quelmyr_filled("${description}" 75 CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories as Debian has them, whatever the umask of the one who packs.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The programs link the C library dynamically, the C++ run-time libraries
# into themselves (cmake/QuelmyrProgram.cmake). Its package version comes
# from dpkg-shlibdeps where it is there (dpkg-dev); without it the package is
# named without a version.
find_program(QUELMYR_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(QUELMYR_FILE file)
if(QUELMYR_DPKG_SHLIBDEPS AND QUELMYR_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
include(CPack)

if(BUILD_TESTING)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/packaging ${PROJECT_BINARY_DIR}/tests/packaging)
endif()
