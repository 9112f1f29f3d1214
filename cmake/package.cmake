# What `cmake --install` puts in place besides the two programs, and the Debian package
# that cpack (the package preset) makes of the same install.

# Every doc/NAME.1 is a man page, installed compressed as Debian's policy asks.
file(GLOB quillon_manpages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.1)
set(quillon_gzpages)
foreach(page ${quillon_manpages})
  get_filename_component(name ${page} NAME)
  set(gz ${PROJECT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9nc ${page} > ${gz}
    DEPENDS ${page} VERBATIM)
  list(APPEND quillon_gzpages ${gz})
endforeach()
add_custom_target(manpages ALL DEPENDS ${quillon_gzpages})
install(FILES ${quillon_gzpages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# A systemd unit doc/NAME.service goes where systemd looks for units under the prefix;
# @BINDIR@ in it becomes the programs' directory, known only at install (the package's /usr).
file(GLOB quillon_units CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.service)
foreach(unit ${quillon_units})
  get_filename_component(name ${unit} NAME)
  set(out ${PROJECT_BINARY_DIR}/systemd/${name})
  install(CODE "set(BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(\"${unit}\" \"${out}\" @ONLY)")
  install(FILES ${out} DESTINATION lib/systemd/system)
endforeach()
if(quillon_units)
  foreach(script postinst postrm)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/daemon-reload ${PROJECT_BINARY_DIR}/debian/${script} COPYONLY)
    list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/${script})
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

# The rest of doc/, the README and the licence, which Debian calls copyright.
file(GLOB quillon_docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*)
list(FILTER quillon_docs EXCLUDE REGEX "\\.(1|service)$")
install(FILES README.md ${quillon_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# Debian's Maintainer field: a name and the address that takes the package's mail.
set(QUILLON_MAINTAINER "The Quillon authors <maintainers@users.noreply.c-seed-99454dad.example>"
  CACHE STRING "The Maintainer field of the package: a name and an address in <>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quillon authors")
set(CPACK_PACKAGE_CONTACT ${QUILLON_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "scans a DOS BBS's log and posts messages to its callers")
set(CPACK_PACKAGE_DESCRIPTION [[
Quillon runs beside a DOS bulletin-board system and works on the BBS's own files.
It reads the BBS's text log, finds the lines where a caller did what the sysop asked
it to look for, looks the caller up in USERS.BBS, reports the match and appends a
prepared message into one of the BBS's message areas, byte for byte in the BBS's own
layout. Started without an argument it shows a small 80x25 set-up screen. The
package also holds msglist, which lists and checks a message area.]])
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package's architecture is the processor the programs are built for, not the host's:
# a cross build's toolchain file names it (QUILLON_DEB_ARCH), a native build takes the
# Debian name of its processor. The cross builds' programs are static, so there are no
# shared libraries for dpkg-shlibdeps to look for (nor could it read another processor's
# programs against this host's libraries).
if(NOT QUILLON_DEB_ARCH)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    set(QUILLON_DEB_ARCH amd64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(QUILLON_DEB_ARCH arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(QUILLON_DEB_ARCH armhf)
  endif()
endif()
if(QUILLON_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUILLON_DEB_ARCH})
endif()
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
