# 32-bit ARM with hardware floating point, little-endian: Debian's armhf,
# Raspberry Pi OS (32-bit) and most older single-board computers.
set(QUELMYR_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QUELMYR_CROSS_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
