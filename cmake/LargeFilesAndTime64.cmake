# 64-bit file offsets and times on every POSIX build. A 32-bit host (armhf,
# i386) otherwise gives the programs a 32-bit off_t, so that a game file of
# 2 GiB or more can be neither opened nor sized (the host reports an
# overflow), and a 32-bit time_t, whose clock ends in January 2038. On a
# 64-bit host both are 64 bits already and the definitions change nothing.
# The host layer does not compile where they have no effect (a C library
# without them): see common/host/posix_calls.h and host_clock-posix.cpp.
# Windows programs hold 64-bit sizes and times through the Win32 API.
if(NOT WIN32)
  add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)
endif()
