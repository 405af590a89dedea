# The licence of the whole tree is LICENSE (MIT). Its copyright line and its
# text are read from there for --version and the package's copyright file:
#   QUELMYR_COPYRIGHT_LINE  "Copyright (c) YEAR HOLDERS"
#   QUELMYR_COPYRIGHT       "YEAR HOLDERS"
#   QUELMYR_LICENCE_TEXT    the text below that line
set(QUELMYR_LICENCE_FILE ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${QUELMYR_LICENCE_FILE} licence)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUELMYR_LICENCE_FILE})
if(NOT licence MATCHES "(Copyright \\(c\\) ([^\n]+))\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no line 'Copyright (c) YEAR HOLDERS' followed by the licence text")
endif()
set(QUELMYR_COPYRIGHT_LINE ${CMAKE_MATCH_1})
set(QUELMYR_COPYRIGHT ${CMAKE_MATCH_2})
set(QUELMYR_LICENCE_TEXT ${CMAKE_MATCH_3})
