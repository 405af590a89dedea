# 64-bit ARM, little-endian: Debian's arm64, Raspberry Pi OS (64-bit) and
# newer single-board computers.
set(QUELMYR_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUELMYR_CROSS_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
