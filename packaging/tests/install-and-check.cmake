# cmake -DBUILD=<tree> -DPREFIX=<scratch> -DEXPECTED=<a|b> -DLINKS=<a|b> -DPC=<file>
#       -DSEND_HELP=<command|args> -DHELP_NAMES=<text> -P install-and-check.cmake
# Installs the tree into an empty prefix, checks that each file a host needs is there, and
# that the installed morvik-send runs from the prefix and names the library it loads.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  OUTPUT_QUIET RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

string(REPLACE "|" ";" EXPECTED "${EXPECTED}")
string(REPLACE "|" ";" LINKS "${LINKS}")
string(REPLACE "|" ";" SEND_HELP "${SEND_HELP}")
foreach(file IN LISTS EXPECTED)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(link IN LISTS LINKS)
  if(NOT IS_SYMLINK ${PREFIX}/${link})
    message(FATAL_ERROR "${link} is not a link")
  endif()
endforeach()
if(EXISTS ${PREFIX}/${PC})
  file(READ ${PREFIX}/${PC} pc)
  if(NOT pc MATCHES "prefix=${PREFIX}\n")
    message(FATAL_ERROR "morvik.pc does not name the install prefix:\n${pc}")
  endif()
endif()

execute_process(COMMAND ${SEND_HELP} OUTPUT_VARIABLE help RESULT_VARIABLE result)
if(result OR NOT help MATCHES "${HELP_NAMES}")
  message(FATAL_ERROR "morvik-send --help: ${result}\n${help}")
endif()
message(STATUS "installed into ${PREFIX}")
