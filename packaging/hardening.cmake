# Debian's hardening for what we build and ship: fortified libc calls, the stack protector, format
# string checks, full RELRO with immediate binding, position-independent executables. The flags come
# from dpkg-buildflags with every hardening feature on, so the package is built the way Debian builds
# its own (DEB_*FLAGS_APPEND and friends work too); elsewhere the same flags are used as they stand.
# Sanitizer and fuzz builds leave them out: the fortified libc calls hide reads and writes from
# AddressSanitizer's interceptors, and those builds are never shipped.
if(PLIVON_SANITIZE OR PLIVON_FUZZ)
  set(_harden_default OFF)
else()
  set(_harden_default ON)
endif()
option(PLIVON_HARDEN "Build with Debian's hardening flags (default: on unless sanitizing or fuzzing)" ${_harden_default})
if(NOT PLIVON_HARDEN)
  return()
endif()

set(_compile_flags -fstack-protector-strong -Wformat -Werror=format-security -D_FORTIFY_SOURCE=2)
set(_link_flags -Wl,-z,relro -Wl,-z,now)
find_program(PLIVON_DPKG_BUILDFLAGS dpkg-buildflags)
if(PLIVON_DPKG_BUILDFLAGS)
  set(_compile_flags "")
  set(_link_flags "")
  foreach(_kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${PLIVON_DPKG_BUILDFLAGS} --get ${_kind}
      OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(_flags UNIX_COMMAND "${_flags}")
    # Only the hardening: optimisation and debug information stay the build type's, and the path
    # maps name dpkg-buildflags' own working folder.
    foreach(_flag IN LISTS _flags)
      if(_kind STREQUAL "LDFLAGS")
        if(_flag MATCHES "^-Wl,-z,")
          list(APPEND _link_flags ${_flag})
        endif()
      elseif(_flag MATCHES "^-(fstack-|fcf-protection|D_FORTIFY_SOURCE|Wformat|Werror=format)")
        list(APPEND _compile_flags ${_flag})
      endif()
    endforeach()
  endforeach()
endif()

# glibc fortifies only optimised code (and warns at -O0), so a Debug build goes without.
foreach(_flag IN LISTS _compile_flags)
  if(_flag MATCHES "^-D_FORTIFY_SOURCE")
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:${_flag}>)
  else()
    add_compile_options(${_flag})
  endif()
endforeach()
add_link_options(${_link_flags})

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
list(JOIN _compile_flags " " _shown_compile)
list(JOIN _link_flags " " _shown_link)
message(STATUS "Hardening: ${_shown_compile} ${_shown_link} -fPIE -pie")
