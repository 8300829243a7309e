# With a MinGW-w64 cross compiler at hand, a build on Linux also builds the
# Windows programs, their package and, with the tests, their test programs, in
# the build directory's windows/, and runs the Windows tests under Wine. The
# Windows build is always Release, in one configuration, whatever the
# generator. Its toolchain file, by default on MinGW-w64's POSIX thread
# model, says why that one.

set(WINDOWS_TOOLCHAIN_FILE ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64-posix.cmake CACHE FILEPATH
    "The Windows build's toolchain file")
# Not beside a cross build, whose tests run under an emulator.
set(windows_build_default ON)
if(CMAKE_CROSSCOMPILING)
    set(windows_build_default OFF)
endif()
option(WINDOWS_BUILD "Also cross-build the Windows programs and their package with MinGW-w64"
    ${windows_build_default})

# What the Windows build, and then its tests, lack here, as Debian packages.
set(windows_build_missing "")
set(windows_missing "")
if(WINDOWS_BUILD)
    # The compiler and the processor that the toolchain file names, read in a
    # scope of its own.
    function(read_windows_toolchain toolchain_file)
        include(${toolchain_file})
        string(TOLOWER ${CMAKE_SYSTEM_PROCESSOR} processor)
        set(windows_processor ${processor} PARENT_SCOPE)
        set(windows_compiler ${CMAKE_CXX_COMPILER} PARENT_SCOPE)
    endfunction()
    read_windows_toolchain(${WINDOWS_TOOLCHAIN_FILE})
    # Looked for afresh at each configure, as the toolchain file may change.
    find_program(MINGW_CXX ${windows_compiler} NO_CACHE)
    find_package(Python3 COMPONENTS Interpreter)
    find_program(WINE wine)
    if(NOT MINGW_CXX)
        # Debian names MinGW-w64's g++ for PROCESSOR-w64-mingw32-g++
        # g++-mingw-w64-PROCESSOR, with hyphens, and that of a thread model
        # (-posix, -win32) after it too.
        if(windows_compiler MATCHES "^([a-z0-9_]+)-w64-mingw32-g\\+\\+(-posix|-win32)?$")
            string(REPLACE _ - compiler_processor ${CMAKE_MATCH_1})
            list(APPEND windows_build_missing
                g++-mingw-w64-${compiler_processor}${CMAKE_MATCH_2})
        elseif(windows_compiler STREQUAL "clang++")
            list(APPEND windows_build_missing clang lld)
        else()
            list(APPEND windows_build_missing ${windows_compiler})
        endif()
    endif()
    if(NOT Python3_Interpreter_FOUND)
        list(APPEND windows_build_missing python3)
    endif()
    set(windows_missing ${windows_build_missing})
    if(NOT WINE)
        list(APPEND windows_missing wine wine64)
    elseif(windows_processor STREQUAL "i686" AND NOT EXISTS /usr/lib/wine/wine
            AND EXISTS /usr/lib/wine/wine64)
        # Debian's Wine runs 32-bit programs with the loader of wine32 alone.
        list(APPEND windows_missing wine32:i386)
    endif()
    list(JOIN windows_build_missing " " windows_build_missing)
    list(JOIN windows_missing " " windows_missing)
endif()

set(windows_built OFF)
if(WINDOWS_BUILD AND NOT windows_build_missing)
    set(windows_built ON)
    include(ExternalProject)
    set(windows_build ${CMAKE_BINARY_DIR}/windows)
    set(windows_programs
        ${windows_build}/${PROJECT_NAME}-${PROJECT_VERSION}-windows-${windows_processor})
    set(windows_configuration -DCMAKE_BUILD_TYPE=Release)
    if(multi_config)
        set(windows_configuration -DCMAKE_CONFIGURATION_TYPES=Release)
    endif()
    # The inner build at the outer build's parallel level: through $(MAKE),
    # an inner make shares the outer make's jobs; Ninja runs its own at its
    # default level. The package is built first, and alone where only the
    # package is asked for (the windows-package preset); the test programs
    # then, as part of the outer build's own.
    if(CMAKE_GENERATOR MATCHES "Makefiles")
        set(windows_build_command $(MAKE) windows-package)
        set(windows_tests_build_command $(MAKE))
    else()
        set(windows_tests_build_command ${CMAKE_COMMAND} --build <BINARY_DIR> --config Release)
        set(windows_build_command ${windows_tests_build_command} --target windows-package)
    endif()
    # compile_commands.json for the inner build when the outer one has it:
    # the presets ask for it in the environment, which reaches an inner
    # configure only from a build preset, not from a plain cmake --build.
    ExternalProject_Add(windows
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${windows_build}
        CMAKE_ARGS
            -DCMAKE_TOOLCHAIN_FILE=${WINDOWS_TOOLCHAIN_FILE}
            ${windows_configuration}
            -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
            -DCMAKE_EXPORT_COMPILE_COMMANDS=${CMAKE_EXPORT_COMPILE_COMMANDS}
            -DPython3_EXECUTABLE=${Python3_EXECUTABLE}
            -DBUILD_TESTING=${BUILD_TESTING}
            -DWINDOWS_PART_OF_LINUX_BUILD=ON
            -DWINE_PREFIX=${WINE_PREFIX}
        BUILD_COMMAND ${windows_build_command}
        BUILD_ALWAYS ON
        INSTALL_COMMAND "")
    if(BUILD_TESTING)
        # Once built, the test programs' tests join this build's (tests/).
        set(windows_test_programs_built ${windows_build}/test-programs-built)
        ExternalProject_Add_Step(windows tests
            COMMENT "Building the Windows test programs"
            COMMAND ${windows_tests_build_command}
            COMMAND ${CMAKE_COMMAND} -E touch ${windows_test_programs_built}
            WORKING_DIRECTORY <BINARY_DIR>
            DEPENDEES build
            ALWAYS ON
            EXCLUDE_FROM_MAIN ON)
        ExternalProject_Add_StepTargets(windows tests)
        add_custom_target(windows-test-programs ALL)
        add_dependencies(windows-test-programs windows-tests)
    endif()
else()
    # What the windows-package preset builds, saying what it lacks.
    if(NOT WINDOWS_BUILD)
        string(CONCAT windows_unbuilt "The Windows programs are not built, as "
            "WINDOWS_BUILD is OFF: cmake -DWINDOWS_BUILD=ON ${CMAKE_BINARY_DIR}")
    else()
        string(CONCAT windows_unbuilt "To build the Windows programs and their package: "
            "apt-get install ${windows_build_missing}")
    endif()
    add_custom_target(windows
        COMMAND ${CMAKE_COMMAND} -E echo "${windows_unbuilt}"
        COMMAND ${CMAKE_COMMAND} -E false
        VERBATIM)
endif()
# The same name as the package's target in a Windows build, for the presets.
add_custom_target(windows-package)
add_dependencies(windows-package windows)

# Said once the tests are configured, as it tells whether they test the
# programs.
function(report_windows_build)
    if(NOT WINDOWS_BUILD)
        message(STATUS "Windows programs: not built, as WINDOWS_BUILD is OFF")
    elseif(windows_build_missing AND TARGET end_to_end)
        message(STATUS "Windows programs: not built; "
            "to build and test them: apt-get install ${windows_missing}")
    elseif(windows_build_missing)
        message(STATUS "Windows programs: not built; "
            "to build them: apt-get install ${windows_build_missing}")
    elseif(NOT TARGET end_to_end)
        message(STATUS "Windows programs: built in ${windows_programs}, "
            "not tested, as the tests are not built")
    elseif(windows_missing)
        message(STATUS "Windows programs: built in ${windows_programs}, not tested; "
            "to test them under Wine: apt-get install ${windows_missing}")
    else()
        message(STATUS "Windows programs: built in ${windows_programs}; the tests run them "
            "under Wine")
    endif()
endfunction()
cmake_language(DEFER CALL report_windows_build)
