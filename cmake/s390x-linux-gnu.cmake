# 64-bit IBM Z, a big-endian machine (Debian's s390x): cmake --workflow --preset cross-s390x
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(lcd_panel_triplet s390x-linux-gnu)
set(lcd_panel_qemu qemu-s390x)
set(lcd_panel_debian_architecture s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
