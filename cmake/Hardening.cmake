# The hardening Debian builds its own packages with (dpkg-buildflags' hardening=+all, less
# nothing): stack protector, stack-clash protection, control-flow protection on x86-64,
# fortified libc calls, a position-independent executable, and relocations that are bound
# at start-up and then made read-only.
#
# The options come after the user's CMAKE_CXX_FLAGS on every command line, so they hold
# whatever those say. _FORTIFY_SOURCE needs an optimised build, and warns without one, so it
# is set only for the optimised configurations: a -O0 build with warnings as errors still
# builds.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)

function(lcd_panel_hardening target)
    target_compile_options(${target} PRIVATE
        -fstack-protector-strong
        -fstack-clash-protection
        $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
        target_compile_options(${target} PRIVATE -fcf-protection)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
        target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
    else()
        # Code for a position-independent executable, not for a shared library: -fPIC would
        # let every global function be interposed, and so never inlined.
        target_compile_options(${target} PRIVATE -fPIE)
    endif()
endfunction()
