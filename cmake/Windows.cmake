# What the Windows build adds (included when the target system is Windows).

# Every program stands alone: libstdc++, libgcc and winpthreads are linked in, so a .exe
# needs only the DLLs that come with Windows.
add_link_options(-static)
# Windows 7 and later: the calls we use are all there.
add_compile_definitions(WINVER=0x0601 _WIN32_WINNT=0x0601
  _POSIX_THREAD_SAFE_FUNCTIONS=200112L)  # localtime_r

# Resource scripts (windres): the windows' manifest, for every program that shows them.
enable_language(RC)

# GoogleTest from the sources Debian ships; its targets get the names find_package gives.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The test programs run under Wine, in a prefix of this build's own that the first test of
# every run makes afresh (fixture "wine-prefix").
find_program(KEYDEC_WINE64 wine64 HINTS /usr/lib/wine REQUIRED)
find_program(KEYDEC_WINESERVER wineserver HINTS /usr/lib/wine REQUIRED)
set(KEYDEC_WINEPREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
# Wine makes a file's Unix name in the character set of LC_CTYPE: UTF-8 whatever the caller's
# locale (none at all in a bare system), or no Cyrillic name can be made. A Russian run's
# LC_ALL still wins.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${KEYDEC_WINEPREFIX} WINEDEBUG=-all
  LC_CTYPE=C.UTF-8 ${KEYDEC_WINE64})
# What a test that shows windows runs through (as its WRAPPER): the run's X server, which the
# prefix is made with (cmake/wine-display.sh). The console programs' tests go without it.
set(KEYDEC_WINE_DISPLAY sh ${PROJECT_SOURCE_DIR}/cmake/wine-display.sh run
  ${KEYDEC_WINEPREFIX}-display)

# The Linux build whose keydec-sim plays the reading device for keydec.exe, and whose keydec
# makes what keydec.exe must make (scripts/windows.sh builds both before the tests run).
set(KEYDEC_HOST_BUILD ${PROJECT_SOURCE_DIR}/build CACHE PATH
  "The Linux build whose keydec-sim plays the reading device for keydec.exe, and whose keydec
  makes what keydec.exe must make")

# keydec_add_test makes every test need the prefix; its last one stops the prefix's server.
add_test(NAME wine-prefix COMMAND ${CMAKE_COMMAND} -DPREFIX=${KEYDEC_WINEPREFIX}
  -DWINE64=${KEYDEC_WINE64} -DWINESERVER=${KEYDEC_WINESERVER}
  -P ${PROJECT_SOURCE_DIR}/cmake/WinePrefix.cmake)
set_tests_properties(wine-prefix PROPERTIES FIXTURES_SETUP wine-prefix LABELS windows TIMEOUT 300)
add_test(NAME wine-prefix-stop COMMAND ${CMAKE_COMMAND} -DPREFIX=${KEYDEC_WINEPREFIX}
  -DWINESERVER=${KEYDEC_WINESERVER} -DSTOP=ON -P ${PROJECT_SOURCE_DIR}/cmake/WinePrefix.cmake)
set_tests_properties(wine-prefix-stop PROPERTIES FIXTURES_CLEANUP wine-prefix LABELS windows
  TIMEOUT 60)

# keydec_win32_version(TARGET DESCRIPTION [ICON]): the program's version resource in Russian
# (product, version, description: Explorer's Details tab), from project(keydec VERSION ...);
# with ICON also the program's icon, for a program that has no other resource script.
function(keydec_win32_version target description)
  set(KEYDEC_RC_NAME ${target})
  set(KEYDEC_RC_FILE ${target}.exe)
  set(KEYDEC_RC_DESCRIPTION ${description})
  set(KEYDEC_RC_ICON "")
  if("ICON" IN_LIST ARGN)
    set(KEYDEC_RC_ICON "1 ICON \"${PROJECT_SOURCE_DIR}/src/app/shims/win32/keydec.ico\"")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
