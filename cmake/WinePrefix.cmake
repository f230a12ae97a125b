# cmake -DPREFIX=... -DWINE64=... -DWINESERVER=... -P WinePrefix.cmake
# A fresh Wine prefix for one test run, and its server kept running for the whole run: the
# tests then start quickly, and no server started by a test holds that test's output open.
set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEDEBUG} -all)
# No desktop, no Mono or Gecko installers: console programs only.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=;winemenubuilder.exe=d")
execute_process(COMMAND ${WINESERVER} -k OUTPUT_QUIET ERROR_QUIET)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${WINE64} wineboot -i OUTPUT_FILE ${PREFIX}.log ERROR_FILE ${PREFIX}.log
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wineboot failed (${result}); see ${PREFIX}.log")
endif()
execute_process(COMMAND ${WINESERVER} -p OUTPUT_FILE ${PREFIX}-server.log
  ERROR_FILE ${PREFIX}-server.log)
message(STATUS "Wine prefix ${PREFIX} ready")
