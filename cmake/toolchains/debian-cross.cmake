# What the cross builds share, included by one small file per target
# (armhf.cmake, arm64.cmake, s390x.cmake), which sets the GNU triplet of
# Debian's cross compiler (QUELMYR_CROSS_TRIPLET), CMake's name of the
# processor and the qemu-user program that runs the target's programs
# (QUELMYR_CROSS_QEMU). Use one with
#   cmake -S . -B build-armhf -G Ninja --toolchain cmake/toolchains/armhf.cmake
#
# The compiler is Debian's g++-<triplet> (package g++-arm-linux-gnueabihf and
# the like), which brings the target's C and C++ libraries along. The
# programs are linked statically, so that the two files run on a board
# whatever C library it has, and under qemu-user without the target's
# libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${QUELMYR_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QUELMYR_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# The target's programs run on this machine through qemu-user (package
# qemu-user-static), where it is installed: CMake's emulator for the
# target, which the native build's program tests take as their launcher
# (see scripts/foreign-hosts).
find_program(QUELMYR_CROSS_EMULATOR ${QUELMYR_CROSS_QEMU})
if(QUELMYR_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUELMYR_CROSS_EMULATOR})
endif()
