# Shared by the cross toolchain files: Debian's cross compiler for `lcd_panel_triplet`
# (package g++-TRIPLET), the target's libraries from its folder /usr/TRIPLET, and the
# target's programs run under qemu-user (package qemu-user) wherever the build or the tests
# run one, CTest and the tests that start the program among them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${lcd_panel_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${lcd_panel_triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${lcd_panel_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# By its full path, since the tests exec it; -L: the target's dynamic loader and libraries,
# where Debian's cross packages put them.
find_program(LCD_PANEL_QEMU ${lcd_panel_qemu} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${LCD_PANEL_QEMU} -L /usr/${lcd_panel_triplet})

# The Debian package is labelled for the machine it runs on, not the one that built it.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${lcd_panel_debian_architecture})
# The target's libraries, for dpkg-shlibdeps to work out the package's dependencies from.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /usr/${lcd_panel_triplet}/lib)
