# IBM Z, 64-bit and big-endian: the big-endian host the programs are tested
# on, so that every record field is shown to be read and written in the
# files' own little-endian order whatever the host's order.
set(QUELMYR_CROSS_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QUELMYR_CROSS_QEMU qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
