# x86-64 as a processor without AVX2, BMI1, BMI2 or POPCNT runs it: the machine's own compiler
# and libraries, and every program the build or the tests run started under qemu-user as a
# Core 2 of the Penryn kind (SSE4.1, none of those), which stops at any instruction that
# processor lacks. cmake --workflow --preset qemu-baseline-debug (or -release).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
find_program(LCD_PANEL_QEMU qemu-x86_64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${LCD_PANEL_QEMU} -cpu Penryn)
