# Writes a header that holds a text file (a page's script) as one C++ string, byte for byte,
# so that the page's code lives in its own file and the programs still carry it: the same
# bytes whatever the build, native or cross.
# Run as: cmake -DSOURCE=<file> -DSHOWN=<its path in the sources> -DNAME=<C++ name>
#               -DOUTPUT=<header> -P embed-text.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${SOURCE} text)
# A raw string ends at its delimiter: the file must not hold it.
string(FIND "${text}" ")EMBED\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${SHOWN} holds )EMBED\", which would end its C++ string early")
endif()
set(header "// Made by the build from ${SHOWN}: edit that file, not this one.\n#pragma once\n\n")
string(APPEND header "inline constexpr char ${NAME}[] = R\"EMBED(${text})EMBED\";\n")
# Written only when it changes, so that a rebuild recompiles nothing that includes it.
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${header}" @ONLY)
