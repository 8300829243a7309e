# The Windows programs' own corners, whether they are built on Windows or
# cross-built: a version resource in each, which Explorer's Properties show,
# and the Windows package.

enable_language(RC)
function(add_version_resource program description)
    configure_file(${PROJECT_SOURCE_DIR}/windows/version.rc.in ${program}-version.rc @ONLY)
    target_sources(${program} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${program}-version.rc)
endfunction()
add_version_resource(textdump "Elenca file-input.txt parola per parola e riga per riga")
add_version_resource(textsave "Scrive file-output.txt con tre righe di calcoli")
if(MINGW)
    # Release programs without the run-time's debugging sections and symbols.
    set_property(TARGET textdump textsave APPEND PROPERTY LINK_OPTIONS $<$<CONFIG:Release>:-s>)
endif()
# With MinGW-w64, the C++ and GCC run-times linked statically, so that the
# programs need no DLL beside them but Windows' own (msvcrt.dll among them),
# and no link time in the PE header, so that the same sources give the same
# bytes: a cross build's toolchain file asks for this, these lines do in a
# native build. MSVC's run-time is chosen for the whole build at its top.
if(MINGW AND NOT CMAKE_CROSSCOMPILING)
    set_property(TARGET textdump textsave APPEND PROPERTY LINK_OPTIONS
        -static -Wl,--no-insert-timestamp)
endif()

option(WINDOWS_BUILD "Also make the Windows package (needs Python 3)" ON)
if(NOT WINDOWS_BUILD)
    return()
endif()

# The package is named after the processor that it is built for: the one
# that a cross build's toolchain file names; natively, the one that cl names
# (x64, X86, ARM64), or else the first word of the compiler's target.
if(CMAKE_CROSSCOMPILING)
    set(windows_processor ${CMAKE_SYSTEM_PROCESSOR})
elseif(CMAKE_CXX_COMPILER_ARCHITECTURE_ID STREQUAL "x64")
    set(windows_processor x86_64)
elseif(CMAKE_CXX_COMPILER_ARCHITECTURE_ID STREQUAL "X86")
    set(windows_processor i686)
elseif(CMAKE_CXX_COMPILER_ARCHITECTURE_ID STREQUAL "ARM64")
    set(windows_processor aarch64)
else()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
        OUTPUT_VARIABLE compiler_target OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REGEX REPLACE "-.*" "" windows_processor "${compiler_target}")
    if(NOT windows_processor)
        set(windows_processor ${CMAKE_SYSTEM_PROCESSOR})
    endif()
endif()
string(TOLOWER ${PROJECT_NAME}-${PROJECT_VERSION}-windows-${windows_processor}
    windows_package_name)

find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
    if(CMAKE_HOST_WIN32)
        set(python_install "winget install Python.Python.3.12")
    else()
        set(python_install "apt-get install python3")
    endif()
    set(package_unmade "The Windows package needs Python 3: ${python_install}")
    message(STATUS "Windows package: not made; it needs Python 3: ${python_install}")
    add_custom_target(windows-package
        COMMAND ${CMAKE_COMMAND} -E echo "${package_unmade}"
        COMMAND ${CMAKE_COMMAND} -E false
        VERBATIM)
    return()
endif()

# A ZIP of the two programs, how to run them in Italian and in English, the
# licence and a sample folder, its entries at its root, so that Explorer's
# "Extract all", which makes a folder named after the ZIP, gives that one
# folder. It is staged in a folder of that name, which the Windows tests run
# the programs from. Its bytes depend on the sources alone, so that anyone
# can rebuild it and compare. The texts are kept as UTF-8 in windows/ and
# packaged as Windows tools read them. Made at every build: the entries' time
# is the last commit's, which no file's date tells.
set(package_directory ${CMAKE_BINARY_DIR}/${windows_package_name})
set(package_texts ${CMAKE_BINARY_DIR}/package-texts)
set(windows_files ${PROJECT_SOURCE_DIR}/windows)
configure_file(${windows_files}/LEGGIMI.txt ${package_texts}/LEGGIMI.txt @ONLY)
configure_file(${windows_files}/how-to-run.txt ${package_texts}/how-to-run.txt @ONLY)
set(windows_text Python3::Interpreter ${windows_files}/windows_text.py)
# A Windows build on Linux with its tests, which look at the package too,
# makes it with everything else; one that a Linux build makes, as that build
# asks.
set(package_in_all "")
if(CMAKE_CROSSCOMPILING AND BUILD_TESTING AND NOT WINDOWS_PART_OF_LINUX_BUILD)
    set(package_in_all ALL)
endif()
add_custom_target(windows-package ${package_in_all}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_directory}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${package_directory}
    COMMAND ${CMAKE_COMMAND} -E copy
        $<TARGET_FILE:textdump> $<TARGET_FILE:textsave> ${package_directory}
    COMMAND ${windows_text} utf-16 ${package_texts}/LEGGIMI.txt ${package_directory}/LEGGIMI.txt
    COMMAND ${windows_text} utf-16 ${package_texts}/how-to-run.txt
        ${package_directory}/how-to-run.txt
    COMMAND ${windows_text} bytes ${PROJECT_SOURCE_DIR}/LICENSE ${package_directory}/LICENSE.txt
    COMMAND ${windows_text} bytes ${PROJECT_SOURCE_DIR}/sample/file-input.txt
        ${package_directory}/esempio/file-input.txt
    COMMAND Python3::Interpreter ${windows_files}/reproducible_zip.py
        ${PROJECT_SOURCE_DIR} ${package_directory}.zip ${package_directory}
        textdump.exe textsave.exe LEGGIMI.txt how-to-run.txt LICENSE.txt esempio/file-input.txt
    DEPENDS textdump textsave
    BYPRODUCTS ${package_directory}.zip
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    VERBATIM)
