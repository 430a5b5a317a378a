# 64-bit ARM (Debian's arm64): cmake --workflow --preset cross-aarch64
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(lcd_panel_triplet aarch64-linux-gnu)
set(lcd_panel_qemu qemu-aarch64)
set(lcd_panel_debian_architecture arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
