# Read by cpack (CPACK_PROJECT_CONFIG_FILE): the window package's library dependencies, taken by
# dpkg-shlibdeps from the built module, as CPack would. CPack's own computation is left off for
# that package because with it CPack also adds ldconfig calls to maintainer scripts, for a module
# in a private folder that the dynamic linker never searches.
# PLIVON_DESKTOP_MODULE is set by the generated file that includes this one.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(_work "${CPACK_TOPLEVEL_DIRECTORY}/desktop-shlibdeps")
file(REMOVE_RECURSE "${_work}")
# dpkg-shlibdeps reads a debian/control in its working folder; an empty one is enough.
file(WRITE "${_work}/debian/control" "")
execute_process(COMMAND dpkg-shlibdeps --warnings=0 -O "-e${PLIVON_DESKTOP_MODULE}"
  WORKING_DIRECTORY "${_work}" OUTPUT_VARIABLE _shlibs ERROR_VARIABLE _errors RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR NOT _shlibs MATCHES "^shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps could not list the libraries of ${PLIVON_DESKTOP_MODULE}: ${_errors}")
endif()
string(APPEND CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS ", ${CMAKE_MATCH_1}")
