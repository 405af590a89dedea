# A text file for the Windows zip, run as a script:
#
#   cmake -DINPUT=FILE -DOUTPUT=FILE [-DGROFF=PROGRAM] -P cmake/WindowsText.cmake
#
# OUTPUT is INPUT with CRLF line ends, which every Notepad shows as lines
# (before Windows 10 1809 it shows a file of LF ends as one long line).
# With GROFF, INPUT is a manual page and OUTPUT its text as man shows it on
# an 80-column terminal, but plain ASCII without overstrikes or escape
# sequences (so that any code page shows it and an option copied from it
# into a command prompt is typed as it stands, no Unicode hyphen in it), and
# without hyphenation (so that Notepad's Find finds every word). groff's
# warnings pass to the build's output.
foreach(variable INPUT OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "WindowsText.cmake: ${variable} is not given")
  endif()
endforeach()
if(GROFF)
  execute_process(
    COMMAND ${GROFF} -man -Tascii -P-cbou -rHY=0 ${INPUT}
    OUTPUT_VARIABLE text
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${GROFF} could not render ${INPUT}: ${status}")
  endif()
else()
  file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
