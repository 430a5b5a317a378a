# Run by cpack before it makes the package: a package without a real maintainer, or of a
# build whose program is not fortified, is refused with a word on what to do.
if(CPACK_DEBIAN_PACKAGE_MAINTAINER STREQUAL "")
    message(FATAL_ERROR "The package needs a maintainer: configure with "
        "-DCPACK_DEBIAN_PACKAGE_MAINTAINER=\"Name <address>\"")
endif()
if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER STREQUAL CPACK_LCD_PANEL_CONFIGURED_MAINTAINER)
    message(FATAL_ERROR "The maintainer signs the changelog too, so it is set when configuring: "
        "-DCPACK_DEBIAN_PACKAGE_MAINTAINER=\"${CPACK_DEBIAN_PACKAGE_MAINTAINER}\"")
endif()
# cpack -C CONFIG names the configuration of a multi-configuration build.
if(CPACK_BUILD_CONFIG)
    set(CPACK_LCD_PANEL_BUILD_TYPE "${CPACK_BUILD_CONFIG}")
endif()
if(NOT CPACK_LCD_PANEL_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    message(FATAL_ERROR "Package an optimised build (CMAKE_BUILD_TYPE Release, RelWithDebInfo "
        "or MinSizeRel): only those fortify the program's calls to the C library")
endif()
# Read by the package generator after this script, in the same scope.
if(CPACK_LCD_PANEL_SHLIBDEPS)
    set(SHLIBDEPS_EXECUTABLE ${CPACK_LCD_PANEL_SHLIBDEPS})
endif()
