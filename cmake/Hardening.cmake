# The hardening that Debian builds its packages with, on by default for the
# programs and everything else built here: position-independent executables,
# the strong stack protector, fortified C library calls in optimized builds,
# and relocations made read-only at start (relro, bindnow). Flags that the
# compiler or linker does not know are left out; where the user's own flags
# already choose _FORTIFY_SOURCE, they decide it. Windows programs have
# none of this (the flags are for ELF and the GNU C library).
option(QUELMYR_HARDENING "Build with Debian's hardening flags (not for Windows)" ON)

# What the built programs must show, for tests/packaging: "none", "full",
# or "unfortified" (a build type that does not optimize, such as Debug).
set(QUELMYR_HARDENING_EXPECTED none)

if(QUELMYR_HARDENING AND NOT WIN32)
  include(CheckCXXCompilerFlag)
  include(CheckLinkerFlag)
  include(CheckPIESupported)

  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)

  check_cxx_compiler_flag(-fstack-protector-strong QUELMYR_HAS_STACK_PROTECTOR_STRONG)
  if(QUELMYR_HAS_STACK_PROTECTOR_STRONG)
    add_compile_options(-fstack-protector-strong)
  endif()

  # The fortified calls need optimization: only the optimizing build types
  # get them from here (build type None takes the user's flags as they are).
  set(optimizing $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  if(CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    set(QUELMYR_HARDENING_EXPECTED full)
  else()
    add_compile_definitions($<${optimizing}:_FORTIFY_SOURCE=2>)
    set(QUELMYR_HARDENING_EXPECTED $<IF:${optimizing},full,unfortified>)
  endif()

  check_linker_flag(CXX "LINKER:-z,relro" QUELMYR_HAS_RELRO)
  check_linker_flag(CXX "LINKER:-z,now" QUELMYR_HAS_BINDNOW)
  if(QUELMYR_HAS_RELRO)
    add_link_options("LINKER:-z,relro")
  endif()
  if(QUELMYR_HAS_BINDNOW)
    add_link_options("LINKER:-z,now")
  endif()
endif()
