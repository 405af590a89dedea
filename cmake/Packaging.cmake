# Installation and packaging: both programs into bin/, their manual pages
# into share/man/man1/, the README into share/doc/quelmyr-convert/; and a
# Debian package of all of it (cpack -G DEB).
include(GNUInstallDirs)

# The manual pages carry the version; compressed as Debian keeps them.
find_program(QUELMYR_GZIP gzip)
set(QUELMYR_MAN_PAGES)
foreach(page convert16.1 convert17.1)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page} ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  if(QUELMYR_GZIP)
    add_custom_command(
      OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.gz
      COMMAND ${QUELMYR_GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/man/${page} > ${PROJECT_BINARY_DIR}/man/${page}.gz
      DEPENDS ${PROJECT_BINARY_DIR}/man/${page}
      COMMENT "Compressing the manual page ${page}"
      VERBATIM)
    list(APPEND QUELMYR_MAN_PAGES ${PROJECT_BINARY_DIR}/man/${page}.gz)
  else()
    list(APPEND QUELMYR_MAN_PAGES ${PROJECT_BINARY_DIR}/man/${page})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${QUELMYR_MAN_PAGES})
install(FILES ${QUELMYR_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quelmyr-convert)

set(CPACK_PACKAGE_NAME quelmyr-convert)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quelmyr converter maintainers")
set(CPACK_PACKAGE_CONTACT "Quelmyr converter maintainers <maintainers@quelmyr.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "upgrade the data files of a Quelmyr game from release 0.14/0.15 to 0.17")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}
 The operator of a Quelmyr game runs these programs once, in the game's
 directory and after making a backup, to move the installation to a newer
 release. convert16 converts the mail file DATA\\MAIL.DAT from release 0.14
 or 0.15 to 0.16 and erases the files that 0.16 no longer wants; convert17
 converts DATA\\USERS.DAT, DATA\\NPCS.DAT and DATA\\KING.DAT from 0.16 to 0.17.
 Each file is rewritten through a temporary file that takes its place only
 when it is complete.")
# The programs link the C and C++ run-time libraries dynamically. Their
# package versions come from dpkg-shlibdeps where it is there (dpkg-dev);
# without it the packages are named without versions.
find_program(QUELMYR_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(QUELMYR_FILE file)
if(QUELMYR_DPKG_SHLIBDEPS AND QUELMYR_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
include(CPack)

if(QUELMYR_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/packaging ${PROJECT_BINARY_DIR}/tests/packaging)
endif()
