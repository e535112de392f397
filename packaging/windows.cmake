# Windows (MinGW-w64 cross build): GUI subsystem, version and icon resources, and GoogleTest
# built from source for the tests. Included from the top-level CMakeLists.txt after src/, so
# it sets properties on the targets that exist there.

enable_language(RC)

set(TURNSCOPE_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR}/windows)

# Version resource and icon for one program: `description` is the file description that
# Explorer shows.
function(turnscope_windows_resources target description)
    set(TURNSCOPE_RC_TARGET ${target})
    set(TURNSCOPE_RC_DESCRIPTION ${description})
    set(TURNSCOPE_RC_ICON ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/turnscope.ico)
    set(rc ${CMAKE_BINARY_DIR}/generated/windows/${target}.rc)
    configure_file(${TURNSCOPE_WINDOWS_DIR}/program.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()

# The window program is a GUI program: no console window opens beside it (closing one would
# end the program without closing its recording). It attaches to the console it was started
# from only to print --help, --version and start-up errors.
set_target_properties(turnscope PROPERTIES WIN32_EXECUTABLE ON)
turnscope_windows_resources(turnscope "Turnscope: service tool for Vemra-2 rotary encoders")

if(TARGET turnscope-cli)
    turnscope_windows_resources(turnscope-cli "Turnscope command-line tool")
endif()

# Debian's libgtest-dev is for Linux only: build GoogleTest and GoogleMock for the target
# from Debian's sources (package googletest), under the names find_package(GTest) gives.
if(TURNSCOPE_TESTS)
    set(TURNSCOPE_GOOGLETEST_SOURCE /usr/src/googletest
        CACHE PATH "GoogleTest sources to build for the target")
    if(NOT EXISTS ${TURNSCOPE_GOOGLETEST_SOURCE}/CMakeLists.txt)
        message(FATAL_ERROR "No GoogleTest sources in ${TURNSCOPE_GOOGLETEST_SOURCE} "
                            "(Debian package googletest)")
    endif()
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    add_subdirectory(${TURNSCOPE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest
                     EXCLUDE_FROM_ALL)
    foreach(lib gtest gtest_main gmock gmock_main)
        # Their own warnings are not ours to fix.
        target_compile_options(${lib} PRIVATE -w)
        if(NOT TARGET GTest::${lib})
            add_library(GTest::${lib} ALIAS ${lib})
        endif()
    endforeach()
endif()
