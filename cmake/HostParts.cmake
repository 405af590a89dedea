# The host layer's parts, per host, behind the same headers in
# common/host/. Each host has one list, QUELMYR_HOST_PARTS_<host>, named for
# CMake's name of its system in lower case ("linux", "freebsd", "darwin"),
# or "win32" for Windows; QUELMYR_HOST_PARTS is the list of the host being
# built for. Paths are relative to common/.
#
#   common: the same on every host (DOS paths, the survey's texts, keys).
#   posix:  the POSIX file services, terminal and signals; every call that a
#           host makes in its own way goes through the table of system calls
#           (host/posix_calls.h), whose real entries are in the host's part.
#   linux:  Linux's own calls (renameat2, sync_file_range, posix_fadvise, the
#           f*xattr calls, leases, FICLONE, copy_file_range, pipe2, prctl)
#           and the holder of the game lock from /proc.
#   win32:  the Win32 file API and console.
#
# Another POSIX host adds its list: the posix parts, then its own
# posix_calls-<host>.cpp and lock_holder-<host>.cpp.

set(QUELMYR_HOST_PARTS_COMMON
  host/diagnostics.cpp
  host/dos_code_text.cpp
  host/dos_path.cpp
  host/erased_files.cpp
  host/host_files.cpp
  host/kept_name.cpp
  host/key_decoder.cpp
  host/output_style.cpp
  host/progress_drawing.cpp
  host/interrupts.cpp
  host/visible_text.cpp
  host/working_account.cpp
)

set(QUELMYR_HOST_PARTS_POSIX
  host/background-posix.cpp
  host/backup_copy-posix.cpp
  host/dos_errors-posix.cpp
  host/dos_path-posix.cpp
  host/file_attributes-posix.cpp
  host/game_lock-posix.cpp
  host/host_files-posix.cpp
  host/posix_calls-posix.cpp
  host/system-posix.cpp
  host/terminal-posix.cpp
  host/terminal_mode-posix.cpp
  host/working_account-posix.cpp
)

set(QUELMYR_HOST_PARTS_linux
  ${QUELMYR_HOST_PARTS_POSIX}
  host/lock_holder-linux.cpp
  host/posix_calls-linux.cpp
)

set(QUELMYR_HOST_PARTS_win32
  host/background-win32.cpp
  host/backup_copy-win32.cpp
  host/dos_errors-win32.cpp
  host/dos_path-win32.cpp
  host/game_lock-win32.cpp
  host/host_files-win32.cpp
  host/system-win32.cpp
  host/terminal-win32.cpp
  host/terminal_mode-win32.cpp
  host/working_account-win32.cpp
)

if(WIN32)
  set(QUELMYR_HOST win32)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}" QUELMYR_HOST)
endif()
if(NOT DEFINED QUELMYR_HOST_PARTS_${QUELMYR_HOST})
  message(FATAL_ERROR "The host layer has no parts for ${CMAKE_SYSTEM_NAME}: "
                      "add a list QUELMYR_HOST_PARTS_${QUELMYR_HOST} to cmake/HostParts.cmake")
endif()
set(QUELMYR_HOST_PARTS ${QUELMYR_HOST_PARTS_COMMON} ${QUELMYR_HOST_PARTS_${QUELMYR_HOST}})
