# Installation (programs, desktop entry, icons) and the Debian package (CPack, DEB).
# Included from the top-level CMakeLists.txt.

include(GNUInstallDirs)

install(TARGETS turnscope turnscope-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The report's PDF writer, which turnscope-cli runs (it keeps QtGui out of the tool).
install(TARGETS turnscope-pdf RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/turnscope)
# The simulated encoder needs pseudo-terminals: there is none to install without them.
if(TARGET turnscope-sim)
    install(TARGETS turnscope-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(TURNSCOPE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# The command-line tool's manual page, compressed as Debian keeps manual pages.
if(UNIX)
    set(turnscope_cli_man ${CMAKE_BINARY_DIR}/man/turnscope-cli.1.gz)
    add_custom_command(OUTPUT ${turnscope_cli_man}
        COMMAND ${CMAKE_COMMAND} -DIN=${TURNSCOPE_PACKAGING_DIR}/turnscope-cli.1
                -DOUT=${turnscope_cli_man} -P ${TURNSCOPE_PACKAGING_DIR}/gzip-file.cmake
        DEPENDS ${TURNSCOPE_PACKAGING_DIR}/turnscope-cli.1 ${TURNSCOPE_PACKAGING_DIR}/gzip-file.cmake
        COMMENT "Compressing the manual page of turnscope-cli" VERBATIM)
    add_custom_target(turnscope_cli_manual ALL DEPENDS ${turnscope_cli_man})
    install(FILES ${turnscope_cli_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${TURNSCOPE_PACKAGING_DIR}/turnscope.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon: the SVG for scalable themes, and PNGs rendered from it (packaging/render-icons)
# for every fixed size the repository carries.
install(FILES ${TURNSCOPE_PACKAGING_DIR}/turnscope.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
file(GLOB turnscope_icon_size_dirs LIST_DIRECTORIES true
     RELATIVE ${TURNSCOPE_PACKAGING_DIR}/icons ${TURNSCOPE_PACKAGING_DIR}/icons/*x*)
foreach(size_dir IN LISTS turnscope_icon_size_dirs)
    install(FILES ${TURNSCOPE_PACKAGING_DIR}/icons/${size_dir}/turnscope.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size_dir}/apps)
endforeach()

# --- Debian package -------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME turnscope)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Turnscope team")
set(CPACK_PACKAGE_CONTACT "Turnscope team <turnscope@localhost>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Turnscope team <turnscope@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "service tool for Vemra-2 rotary encoders on a serial line")
set(CPACK_PACKAGE_DESCRIPTION
    "Turnscope finds a Vemra-2 absolute rotary encoder on the serial ports (UART,
usually through a USB-to-serial adapter), polls it and shows its position,
status flags, speed, temperature, signal level and air gap. It zeroes, resets
and self-calibrates the encoder. turnscope-cli does the same from a shell, a
script or a production line, with text, CSV or JSON output and exit codes a
script can rely on. The package also holds turnscope-sim, a simulated encoder
on a pseudo-terminal for trying the programs without hardware.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The shared libraries the programs link (Qt 6 Core, Gui, Widgets, SerialPort,
# libstdc++, libc) come from dpkg-shlibdeps with their minimum versions. The platform
# plugins are loaded at run time, so no linker record names them: they are listed by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The window's fonts (Tahoma, Arial, Arial Narrow) fall back to Liberation Sans (Narrow).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
include(CPack)

# --- Install check --------------------------------------------------------------------------
if(TURNSCOPE_TESTS)
    add_test(NAME Install.PlacesProgramsDesktopEntryAndIcons
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/check_install.sh
                     ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
    set_tests_properties(Install.PlacesProgramsDesktopEntryAndIcons PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0"
        TIMEOUT 120)
endif()
