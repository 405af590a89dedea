# Cross build for 64-bit Windows with MinGW-w64 (the POSIX thread model of
# Debian's g++-mingw-w64-x86-64-posix). The programs are linked statically,
# so each .exe runs on its own, without the MinGW runtime DLLs:
#
#   cmake -S . -B build-win -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DBUILD_TESTING=OFF -DQUELMYR_BENCHMARKS=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUELMYR_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${QUELMYR_MINGW_TRIPLE}-g++-posix ${QUELMYR_MINGW_TRIPLE}-g++
             REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${QUELMYR_MINGW_TRIPLE}-gcc-posix ${QUELMYR_MINGW_TRIPLE}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${QUELMYR_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUELMYR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
