# cmake -DBUILD=<tree> -DPREFIX=<scratch> -DLIBDIR=<lib> -P install-and-check.cmake
# Installs the tree into an empty prefix and checks that each file a host needs is there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  OUTPUT_QUIET RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
  include/Morvik.h
  ${LIBDIR}/libmorvik.so.1.0.0 ${LIBDIR}/libmorvik.so.1 ${LIBDIR}/libmorvik.so
  ${LIBDIR}/pkgconfig/morvik.pc
  ${LIBDIR}/cmake/Morvik/MorvikConfig.cmake ${LIBDIR}/cmake/Morvik/MorvikConfigVersion.cmake
  bin/morvik-send bin/morvik-pdu bin/morvik-modemsim)
foreach(file IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(link libmorvik.so.1 libmorvik.so)
  if(NOT IS_SYMLINK ${PREFIX}/${LIBDIR}/${link})
    message(FATAL_ERROR "${link} is not a link")
  endif()
endforeach()
file(READ ${PREFIX}/${LIBDIR}/pkgconfig/morvik.pc pc)
if(NOT pc MATCHES "prefix=${PREFIX}\n")
  message(FATAL_ERROR "morvik.pc does not name the install prefix:\n${pc}")
endif()

# The installed tools run from the prefix alone (morvik-send finds the installed library).
execute_process(COMMAND ${PREFIX}/bin/morvik-send --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
if(result OR NOT help MATCHES "libmorvik.so.1")
  message(FATAL_ERROR "morvik-send --help: ${result}\n${help}")
endif()
message(STATUS "installed into ${PREFIX}")
