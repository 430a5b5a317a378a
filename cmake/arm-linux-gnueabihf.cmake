# 32-bit ARM with hardware floating point (Debian's armhf): cmake --workflow --preset cross-armhf
set(CMAKE_SYSTEM_PROCESSOR arm)
set(lcd_panel_triplet arm-linux-gnueabihf)
set(lcd_panel_qemu qemu-arm)
set(lcd_panel_debian_architecture armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
