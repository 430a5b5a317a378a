# Everything installed beside the programs, and the Debian packages of it all, laid out as
# Debian lays out its own: the manual pages and the changelog compressed, the licence as a
# machine-readable copyright file, the systemd units and the status folder's tmpfiles.d entry.
# Two packages from one build: lcd-panel, the panel, and, where it is built, lcd-panel-cups,
# the writer, which alone depends on libcups.
# The packages: cmake --preset default -DCPACK_DEBIAN_PACKAGE_MAINTAINER="Name <address>",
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

# The panel's files go into CMake's default component, as the program itself does, and make
# the package lcd-panel; the writer's go into the component lcd-panel-cups (cups/).
set(panel_component "${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME}")
if(panel_component STREQUAL "")
    set(panel_component Unspecified)
endif()
set(cups_component lcd-panel-cups)

configure_file(${packaging_dir}/changelog.in ${generated_dir}/changelog @ONLY)
lcd_panel_gzip(${generated_dir}/changelog ${generated_dir}/changelog.gz)
lcd_panel_gzip(${PROJECT_SOURCE_DIR}/man/lcd-panel.1 ${generated_dir}/lcd-panel.1.gz)
set(compressed_docs ${generated_dir}/changelog.gz ${generated_dir}/lcd-panel.1.gz)
if(TARGET lcd-panel-cups)
    lcd_panel_gzip(${PROJECT_SOURCE_DIR}/man/lcd-panel-cups.1 ${generated_dir}/lcd-panel-cups.1.gz)
    list(APPEND compressed_docs ${generated_dir}/lcd-panel-cups.1.gz)
endif()
add_custom_target(compressed-docs ALL DEPENDS ${compressed_docs})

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

# A unit starts its program where this install puts it, so its ExecStart is written at
# install time, under the prefix the install is given (/usr in the packages):
# lcd_panel_install_unit(UNIT PROGRAM VARIABLE COMPONENT) configures packaging/UNIT.in with
# VARIABLE set to PROGRAM's installed path. lib/, not the library folder: systemd looks under
# PREFIX/lib/systemd/system and PREFIX/lib/tmpfiles.d for /usr and /usr/local alike.
function(lcd_panel_install_unit unit program variable component)
    install(CODE "
        set(${variable} \"${CMAKE_INSTALL_BINDIR}/${program}\")
        if(NOT IS_ABSOLUTE \"\${${variable}}\")
            set(${variable} \"\${CMAKE_INSTALL_PREFIX}/\${${variable}}\")
        endif()
        configure_file(\"${packaging_dir}/${unit}.in\" \"${generated_dir}/${unit}\" @ONLY)"
        COMPONENT ${component})
    install(FILES ${generated_dir}/${unit} DESTINATION lib/systemd/system COMPONENT ${component})
endfunction()

install(FILES ${generated_dir}/lcd-panel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT ${panel_component})
install(FILES ${generated_dir}/copyright ${generated_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT ${panel_component})
lcd_panel_install_unit(lcd-panel@.service lcd-panel LCD_PANEL_EXECUTABLE ${panel_component})
install(FILES ${packaging_dir}/lcd-panel.tmpfiles DESTINATION lib/tmpfiles.d
    RENAME lcd-panel.conf COMPONENT ${panel_component})

# The writer's package stands on its own: a package of Debian's has its own copyright and
# changelog (of the one source, as the panel's), and the writer makes the status folder it
# writes to itself, with the panel's very line, so that it works with the panel's package
# or without it. systemd-tmpfiles takes the same line from two files without a word; a line
# that differed would be reported as a duplicate and one of them ignored.
if(TARGET lcd-panel-cups)
    install(FILES ${generated_dir}/lcd-panel-cups.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT ${cups_component})
    install(FILES ${generated_dir}/copyright ${generated_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lcd-panel-cups COMPONENT ${cups_component})
    lcd_panel_install_unit(lcd-panel-cups@.service lcd-panel-cups LCD_PANEL_CUPS_EXECUTABLE
        ${cups_component})
    install(FILES ${packaging_dir}/lcd-panel.tmpfiles DESTINATION lib/tmpfiles.d
        RENAME lcd-panel-cups.conf COMPONENT ${cups_component})
endif()

set(CPACK_GENERATOR DEB)
# One package per component where there are two; a build of the panel alone has one component
# and so makes one package, by the same settings.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build's dependencies come from Debian's cross libraries, which name them for the
# build machine's view of the target (libc6:s390x); the package names them as the target does.
# A build for this very machine run under an emulator (the qemu baseline presets) names no
# other architecture, and its libraries are the machine's own.
if(CMAKE_CROSSCOMPILING AND CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    set(CPACK_LCD_PANEL_SHLIBDEPS ${packaging_dir}/cross-shlibdeps
        ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Each package's description is its summary and then the long text, broken into lines, since
# a package's long description is shown as it stands (and with no ";", which would split the
# list). The project's summary is not put before them: CPack would put it before every
# package's.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(panel_description
    "${PROJECT_DESCRIPTION}\n"
    "lcd-panel stands in for a printer's LCD on a console. Once a second it\n"
    "reads the printer's status from the file print2LCD.txt in its working\n"
    "folder and prints it on standard output as a five-line panel with Korean\n"
    "labels: the user, the paper left, the ink left, how many are waiting and\n"
    "the current state. It takes no options and runs until it is terminated.\n"
    ".\n"
    "The unit lcd-panel@.service shows the panel on a text console, run as an\n"
    "unprivileged user in a sandbox: systemctl enable --now lcd-panel@tty2.")
if(TARGET lcd-panel-cups)
    list(APPEND panel_description
        "\nThe package lcd-panel-cups keeps the status file current from a CUPS queue.")
endif()
string(JOIN "" panel_description ${panel_description})
string(TOUPPER "${panel_component}" panel_variable)
# The panel's settings are the packages' defaults, for a build with one package or two; the
# writer's package sets its own where they differ.
set(CPACK_DEBIAN_PACKAGE_NAME lcd-panel)
set(CPACK_DEBIAN_${panel_variable}_PACKAGE_NAME lcd-panel)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${panel_description}")
set(CPACK_DEBIAN_${panel_variable}_DESCRIPTION "${panel_description}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${packaging_dir}/postinst ${packaging_dir}/prerm ${packaging_dir}/postrm)

if(TARGET lcd-panel-cups)
    string(TOUPPER "${cups_component}" cups_variable)
    set(cups_description
        "Status writer for lcd-panel from a CUPS queue or an IPP printer\n"
        "lcd-panel-cups asks a CUPS queue, or any IPP printer, for its status once\n"
        "a second over one kept connection, and keeps the file print2LCD.txt in its\n"
        "working folder current for lcd-panel: the lowest marker level, the sheets\n"
        "in the input trays, the jobs waiting, the printer's state and the owner of\n"
        "the job being printed. It replaces the file whole, by rename, and only when\n"
        "the status changes. While the printer cannot be reached it writes an\n"
        "unknown status.\n"
        ".\n"
        "The unit lcd-panel-cups@.service runs it for one queue, as an unprivileged\n"
        "user in a sandbox, writing where lcd-panel@.service reads:\n"
        "systemctl enable --now lcd-panel-cups@Office lcd-panel@tty2.")
    string(JOIN "" cups_description ${cups_description})
    set(CPACK_DEBIAN_${cups_variable}_PACKAGE_NAME lcd-panel-cups)
    set(CPACK_DEBIAN_${cups_variable}_DESCRIPTION "${cups_description}")
    # Printing's own section, where cups-client is.
    set(CPACK_DEBIAN_${cups_variable}_PACKAGE_SECTION net)
    # Built from the same source as the panel, whose changelog it carries.
    set(CPACK_DEBIAN_${cups_variable}_PACKAGE_SOURCE lcd-panel)
    # Of use with the panel, but not only: any reader of print2LCD.txt.
    set(CPACK_DEBIAN_${cups_variable}_PACKAGE_RECOMMENDS lcd-panel)
    set(CPACK_DEBIAN_${cups_variable}_PACKAGE_CONTROL_EXTRA
        ${packaging_dir}/lcd-panel-cups/postinst ${packaging_dir}/lcd-panel-cups/prerm
        ${packaging_dir}/lcd-panel-cups/postrm)
endif()

# A package ships the programs without their debugging symbols, as Debian's own do.
set(CPACK_STRIP_FILES ON)
# Installed under /usr itself, so that the units name the programs' real paths.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Checked before the packages are made: see cmake/CheckPackage.cmake. cpack reads it as the
# project's own configuration, as it sets up the generator and before it installs anything,
# so that it stops at a refusal, with nothing after the message but its own line that the
# generator did not start. Run as a pre-build script, the check would let the generator run
# on and fail, with a misleading "Problem compressing the directory".
set(CPACK_LCD_PANEL_CONFIGURED_MAINTAINER "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")
set(CPACK_LCD_PANEL_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CheckPackage.cmake)
include(CPack)
