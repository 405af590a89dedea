# GoogleTest for a cross build. Debian's GoogleTest (libgtest-dev) is built
# for this machine, not for the target, but it brings its sources along
# (package googletest), which build it for the target. scripts/foreign-hosts
# configures its cross builds with the tests so, for the test-only builds of
# the programs (NAME_faulty, cmake/QuelmyrProgram.cmake) that the native
# tests start there; GoogleTest itself is built only for a target that
# needs it.
set(QUELMYR_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest's sources, which a cross build builds for the target")
if(EXISTS ${QUELMYR_GOOGLETEST_SOURCE}/CMakeLists.txt)
  set(BUILD_GMOCK OFF CACHE BOOL "GoogleTest's own option: no GoogleMock" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "GoogleTest's own option: not installed with the programs" FORCE)
  add_subdirectory(${QUELMYR_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Its own build names its libraries GTest::gtest and GTest::gtest_main, as
  # the installed one does.
  set(GTest_FOUND TRUE)
endif()
