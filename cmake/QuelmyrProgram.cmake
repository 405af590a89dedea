# The programs of the build, each added by one call in its own directory:
#
#   quelmyr_add_program(NAME MAN_FILE BASE RELEASES "FROM to TO"
#                       SUMMARY "what it converts" SOURCES source...)
#
# states once what the build, the package and the tests need to know of the
# program: RELEASES as its --version names them ("0.16 to 0.17"), and
# SUMMARY, the clause of the Debian package's description that says what it
# does, after its name ("converts DATA\\USERS.DAT ... from 0.16 to 0.17").
# It adds, from the program's directory,
# - NAME_core, the static library of SOURCES over quelmyr_common, which the
#   tests, the benchmarks and the fuzz targets link;
# - NAME, the program from main.cpp, at NAME/NAME in the build tree, and its
#   installation into bin/ (so the Debian package and cmake --install);
# - its manual page man/NAME.1, which cmake/Packaging.cmake fills in (BASE is
#   the name in DATA of the page's first file, such as MAIL.DAT) and
#   installs, and cmake/WindowsZip.cmake puts into the Windows zip as text
#   beside NAME.exe;
# - with the tests: NAME_faulty, the test-only build that reads its fault
#   plan (tests/robustness/fault_plan.cpp), beside the robustness tests in
#   the build tree, never installed; and the program's tests/ directory,
#   which defines NAME_tests, the suite that starts the built program (and
#   that scripts/foreign-hosts runs on the other hosts).
#
# The programs are recorded, in the order of their calls (the order in
# which an operator runs them), in the global property QUELMYR_PROGRAMS;
# every part of the build that needs them reads them from there: the
# manual pages and the package, the Windows zip, the programs' paths for
# the tests (testing/CMakeLists.txt) and the benchmarks
# (quelmyr_program_paths), the lanes test of each test-only build
# (tests/robustness).
# quelmyr_program_list(), called once after the last program, writes the
# same list, one name a line, into programs.txt in the build directory for
# the scripts and the shell tests; into program_facts.txt beside it, one
# line a program, its name, MAN_FILE and RELEASES, separated by tabs, for
# the tests that check the installed programs against them; and adds the
# targets quelmyr-programs
# (every program) and, with the tests, quelmyr-faulty-programs (every
# test-only build).
set_property(GLOBAL PROPERTY QUELMYR_PROGRAMS)

# The C++ run-time libraries (libstdc++, libgcc) are linked into each
# program, the C library stays shared: loading libstdc++ and binding its
# symbols at start (-z now) took most of a program's start, for a program
# that converts a small game in a few milliseconds (what it saves and costs:
# CONTRIBUTING.md, the build options).
# Not under the sanitizers, whose run-time libraries expect the shared ones,
# nor where the whole program is static already (Windows, the cross builds).
function(quelmyr_link_runtime_statically target)
  if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" OR CMAKE_CXX_FLAGS MATCHES "-fsanitize"
     OR CMAKE_EXE_LINKER_FLAGS MATCHES "(^| )-static( |$)")
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()

function(quelmyr_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MAN_FILE;RELEASES;SUMMARY" "SOURCES")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_MAN_FILE OR NOT arg_RELEASES OR NOT arg_SUMMARY OR NOT arg_SOURCES)
    message(FATAL_ERROR "quelmyr_add_program(${name} MAN_FILE BASE RELEASES \"FROM to TO\" "
                        "SUMMARY \"what it converts\" SOURCES source...): '${ARGN}' is not that")
  endif()
  if(NOT arg_RELEASES MATCHES "^[^\t]+ to [^ \t]+$")
    message(FATAL_ERROR "quelmyr_add_program(${name}): RELEASES '${arg_RELEASES}' is not \"FROM to TO\"")
  endif()
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/man/${name}.1)
    message(FATAL_ERROR "${name} has no manual page: man/${name}.1")
  endif()

  add_library(${name}_core STATIC ${arg_SOURCES})
  target_include_directories(${name}_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_core PUBLIC quelmyr_common)

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_core)
  quelmyr_link_runtime_statically(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${name}
                                           QUELMYR_MAN_FILE ${arg_MAN_FILE}
                                           QUELMYR_RELEASES "${arg_RELEASES}"
                                           QUELMYR_SUMMARY "${arg_SUMMARY}")
  install(TARGETS ${name} RUNTIME DESTINATION bin)
  set_property(GLOBAL APPEND PROPERTY QUELMYR_PROGRAMS ${name})

  if(BUILD_TESTING)
    add_executable(${name}_faulty main.cpp ${PROJECT_SOURCE_DIR}/tests/robustness/fault_plan.cpp)
    target_link_libraries(${name}_faulty PRIVATE ${name}_core fault_injector)
    quelmyr_link_runtime_statically(${name}_faulty)
    set_target_properties(${name}_faulty PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                    ${PROJECT_BINARY_DIR}/tests/robustness)
    add_subdirectory(tests)
    if(NOT TARGET ${name}_tests)
      message(FATAL_ERROR "${name}/tests defines no ${name}_tests")
    endif()
  endif()
endfunction()

# quelmyr_programs(VARIABLE): the programs, in the order of their calls.
function(quelmyr_programs variable)
  get_property(programs GLOBAL PROPERTY QUELMYR_PROGRAMS)
  set(${variable} ${programs} PARENT_SCOPE)
endfunction()

# quelmyr_program_paths(VARIABLE): compile definitions that give C++ the
# built programs' paths, QUELMYR_CONVERT16_PATH="..." for each program.
function(quelmyr_program_paths variable)
  quelmyr_programs(programs)
  set(definitions)
  foreach(program IN LISTS programs)
    string(TOUPPER ${program} upper)
    list(APPEND definitions QUELMYR_${upper}_PATH="$<TARGET_FILE:${program}>")
  endforeach()
  set(${variable} ${definitions} PARENT_SCOPE)
endfunction()

# quelmyr_built_programs(VARIABLE): the built programs for the tests' table
# (testing/programs.cpp), as the initializers of one compile definition:
# each program's name, the path of the program and of its test-only build.
function(quelmyr_built_programs variable)
  quelmyr_programs(programs)
  set(initializers "")
  foreach(program IN LISTS programs)
    string(APPEND initializers
           "{\"${program}\",\"$<TARGET_FILE:${program}>\",\"$<TARGET_FILE:${program}_faulty>\"},")
  endforeach()
  set(${variable} "${initializers}" PARENT_SCOPE)
endfunction()

function(quelmyr_program_list)
  quelmyr_programs(programs)
  if(NOT programs)
    message(FATAL_ERROR "no program was added (quelmyr_add_program)")
  endif()
  list(JOIN programs "\n" lines)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/programs.txt CONTENT "${lines}\n" @ONLY)
  set(facts "")
  foreach(program IN LISTS programs)
    get_target_property(man_file ${program} QUELMYR_MAN_FILE)
    get_target_property(releases ${program} QUELMYR_RELEASES)
    string(APPEND facts "${program}\t${man_file}\t${releases}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/program_facts.txt CONTENT "${facts}" @ONLY)
  add_custom_target(quelmyr-programs)
  add_dependencies(quelmyr-programs ${programs})
  if(BUILD_TESTING)
    list(TRANSFORM programs APPEND _faulty OUTPUT_VARIABLE faulty)
    add_custom_target(quelmyr-faulty-programs)
    add_dependencies(quelmyr-faulty-programs ${faulty})
  endif()
endfunction()
