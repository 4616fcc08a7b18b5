# What `cmake --install` puts where, and the Debian package that `cpack -G DEB` makes of it.
include(GNUInstallDirs)

install(TARGETS pelorin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian's manual pages are compressed; -n leaves the time out, so the package is reproducible.
set(PELORIN_MANUAL_PAGE ${CMAKE_CURRENT_BINARY_DIR}/pelorin.1.gz)
add_custom_command(OUTPUT ${PELORIN_MANUAL_PAGE}
  COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/doc/pelorin.1 > ${PELORIN_MANUAL_PAGE}
  DEPENDS doc/pelorin.1
  VERBATIM)
add_custom_target(pelorin_manual_page ALL DEPENDS ${PELORIN_MANUAL_PAGE})
install(FILES ${PELORIN_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

file(GLOB PELORIN_NOTES CONFIGURE_DEPENDS doc/*.md)
install(FILES README.md ${PELORIN_NOTES} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Named one by one: a run of the quick start leaves its Pelorin.par in examples/.
install(FILES examples/README.md examples/blinker.asm examples/blinker.hex examples/runlight.c
  examples/runlight.ihx DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(PROGRAMS examples/build.sh DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# udev reads lib/udev/rules.d under /usr and under /usr/local alike.
install(FILES packaging/60-pelorin.rules DESTINATION lib/udev/rules.d)
install(FILES packaging/pelorin.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME pelorin)

# A distributor gives the package its own maintainer with -DPELORIN_MAINTAINER=...
set(PELORIN_MAINTAINER "pelorin maintainers <maintainers@pelorin.invalid>" CACHE STRING
  "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME pelorin)
set(CPACK_PACKAGE_CONTACT "${PELORIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "program the flash of AT89S8252, AT89S52 and AT89S51 microcontrollers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "pelorin writes an Intel HEX file into the flash of an 8051-family
microcontroller through its in-system serial programming interface and
verifies every byte. It drives a PC parallel port (ppdev or direct port
I/O), a GPIO header, an Arduino running ArduinoISP, or a simulated board
for trying it without hardware. It runs as a text screen in a terminal,
and with piped input and output for scripts and production lines (serial
numbers, a shared counter and a CSV log).")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gtkwave | pulseview | sigrok-cli, arduino")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_SOURCE_DIR}/packaging/postinst ${CMAKE_CURRENT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
