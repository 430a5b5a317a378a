# Everything installed beside the program, and the Debian package of it all, laid out as
# Debian lays out its own: the manual page and the changelog compressed, the licence as a
# machine-readable copyright file, the systemd unit and the status folder's tmpfiles.d entry.
# The package: cmake --preset default -DCPACK_DEBIAN_PACKAGE_MAINTAINER="Name <address>",
# a build, then cpack --preset deb.
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(generated_dir ${PROJECT_BINARY_DIR}/packaging)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ""
    CACHE STRING "Maintainer field of the Debian package, \"Name <address>\"; needed to package")

# gzip -9n, as Debian compresses: no name or time stamp inside, so the same text gives the
# same bytes.
function(lcd_panel_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND gzip -9n -c ${source} > ${output}
        DEPENDS ${source}
        VERBATIM)
endfunction()

configure_file(${packaging_dir}/changelog.in ${generated_dir}/changelog @ONLY)
lcd_panel_gzip(${generated_dir}/changelog ${generated_dir}/changelog.gz)
lcd_panel_gzip(${PROJECT_SOURCE_DIR}/man/lcd-panel.1 ${generated_dir}/lcd-panel.1.gz)
add_custom_target(compressed-docs ALL
    DEPENDS ${generated_dir}/changelog.gz ${generated_dir}/lcd-panel.1.gz)

# The copyright file carries LICENSE's notice and text, indented as the format wants, with
# " ." for an empty line.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
    message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line followed by the licence text")
endif()
set(LCD_PANEL_COPYRIGHT "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" LCD_PANEL_LICENSE_TEXT "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " LCD_PANEL_LICENSE_TEXT " ${LCD_PANEL_LICENSE_TEXT}")
configure_file(${packaging_dir}/copyright.in ${generated_dir}/copyright @ONLY)

install(FILES ${generated_dir}/lcd-panel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated_dir}/copyright ${generated_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The unit starts the program where this install puts it, so its ExecStart is written at
# install time, under the prefix the install is given (/usr in the package).
install(CODE "
    set(LCD_PANEL_EXECUTABLE \"${CMAKE_INSTALL_BINDIR}/lcd-panel\")
    if(NOT IS_ABSOLUTE \"\${LCD_PANEL_EXECUTABLE}\")
        set(LCD_PANEL_EXECUTABLE \"\${CMAKE_INSTALL_PREFIX}/\${LCD_PANEL_EXECUTABLE}\")
    endif()
    configure_file(\"${packaging_dir}/lcd-panel@.service.in\"
        \"${generated_dir}/lcd-panel@.service\" @ONLY)")
# lib/, not the library folder: systemd looks under PREFIX/lib/systemd/system and
# PREFIX/lib/tmpfiles.d for /usr and /usr/local alike.
install(FILES ${generated_dir}/lcd-panel@.service DESTINATION lib/systemd/system)
install(FILES ${packaging_dir}/lcd-panel.tmpfiles DESTINATION lib/tmpfiles.d
    RENAME lcd-panel.conf)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Broken into lines, since a package's long description is shown as it stands.
set(CPACK_PACKAGE_DESCRIPTION
    "lcd-panel stands in for a printer's LCD on a console. Once a second it\n"
    "reads the printer's status from the file print2LCD.txt in its working\n"
    "folder and prints it on standard output as a five-line panel with Korean\n"
    "labels: the user, the paper left, the ink left, how many are waiting and\n"
    "the current state. It takes no options and runs until it is terminated.\n"
    ".\n"
    "The unit lcd-panel@.service shows the panel on a text console, run as an\n"
    "unprivileged user in a sandbox: systemctl enable --now lcd-panel@tty2.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build's dependencies come from Debian's cross libraries, which name them for the
# build machine's view of the target (libc6:s390x); the package names them as the target does.
if(CMAKE_CROSSCOMPILING)
    set(CPACK_LCD_PANEL_SHLIBDEPS ${packaging_dir}/cross-shlibdeps
        ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${packaging_dir}/postinst ${packaging_dir}/prerm ${packaging_dir}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A package ships the program without its debugging symbols, as Debian's own do.
set(CPACK_STRIP_FILES ON)
# Installed under /usr itself, so that the unit names the program's real path.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Checked before the package is made: see cmake/CheckPackage.cmake.
set(CPACK_LCD_PANEL_CONFIGURED_MAINTAINER "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")
set(CPACK_LCD_PANEL_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CheckPackage.cmake)
include(CPack)
