# The zip for Windows operators (target windows-zip, in a Windows build such
# as scripts/windows-build makes): the programs (cmake/QuelmyrProgram.cmake)
# with the README, the licence and their manual pages as text, under one
# top folder, for instance:
#
#   quelmyr-converters-VERSION-windows-ARCH.zip
#     quelmyr-converters-VERSION-windows-ARCH/
#       convert16.exe  convert17.exe
#       README.txt     LICENSE.txt     convert16.txt  convert17.txt
#
# The text files have CRLF line ends (cmake/WindowsText.cmake says why); the
# manual pages are rendered by groff. QUELMYR_WINDOWS_ZIP (in the cache)
# is the zip's path.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  return()
endif()
find_program(QUELMYR_GROFF groff)
if(NOT QUELMYR_GROFF)
  message(STATUS "groff not found (Debian: groff-base): no windows-zip target")
  return()
endif()

string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" architecture)
set(top quelmyr-converters-${PROJECT_VERSION}-windows-${architecture})
set(QUELMYR_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/${top}.zip CACHE INTERNAL "The Windows zip")
set(text_dir ${PROJECT_BINARY_DIR}/windows-zip)
set(script ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake)

# windows_text(INPUT NAME [MANUAL_PAGE]): the command that makes NAME in
# text_dir, from a manual page rendered as text where so marked.
set(texts)
function(windows_text input name)
  set(groff)
  if("MANUAL_PAGE" IN_LIST ARGN)
    set(groff -DGROFF=${QUELMYR_GROFF})
  endif()
  add_custom_command(
    OUTPUT ${text_dir}/${name}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${text_dir}/${name} ${groff} -P ${script}
    DEPENDS ${input} ${script}
    COMMENT "Writing ${name} for the Windows zip"
    VERBATIM)
  set(texts ${texts} ${text_dir}/${name} PARENT_SCOPE)
endfunction()
windows_text(${PROJECT_SOURCE_DIR}/README.md README.txt)
windows_text(${QUELMYR_LICENCE_FILE} LICENSE.txt)
foreach(page ${QUELMYR_VERSIONED_MAN_PAGES})
  get_filename_component(name ${page} NAME_WE)
  windows_text(${page} ${name}.txt MANUAL_PAGE)
endforeach()

# The folder is made anew each time, so that nothing left from an earlier
# build gets in; the files are named one by one, so that they come in this
# order. The programs are stripped, as in the Debian package: the debugging
# information of the static run-time libraries is half of each .exe.
quelmyr_programs(names)
set(programs)
set(program_members)
foreach(name IN LISTS names)
  list(APPEND programs $<TARGET_FILE:${name}>)
  list(APPEND program_members ${top}/$<TARGET_FILE_NAME:${name}>)
endforeach()
set(strip)
if(CMAKE_STRIP)
  set(strip COMMAND ${CMAKE_STRIP} ${program_members})
endif()
set(members ${program_members})
foreach(file ${texts})
  cmake_path(GET file FILENAME name)
  list(APPEND members ${top}/${name})
endforeach()
add_custom_command(
  OUTPUT ${QUELMYR_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${text_dir}/${top} ${QUELMYR_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${text_dir}/${top}
  COMMAND ${CMAKE_COMMAND} -E copy ${programs} ${texts} ${text_dir}/${top}
  ${strip}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${QUELMYR_WINDOWS_ZIP} --format=zip ${members}
  WORKING_DIRECTORY ${text_dir}
  DEPENDS ${programs} ${texts}
  COMMENT "Packing ${top}.zip"
  VERBATIM)
add_custom_target(windows-zip DEPENDS ${QUELMYR_WINDOWS_ZIP})
