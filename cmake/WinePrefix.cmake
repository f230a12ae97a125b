# cmake -DPREFIX=... -DWINE64=... -DWINESERVER=... [-DSTOP=ON] -P WinePrefix.cmake
# A fresh Wine prefix for one test run, with its server started first and kept running for
# the whole run: the tests then start quickly, and no server started by a test holds that
# test's output open. The run's windows are drawn on an X server of its own (Xvfb, see
# wine-display.sh), started with the prefix. With STOP, both are stopped (the run's last step).
set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEDEBUG} -all)
set(display ${CMAKE_CURRENT_LIST_DIR}/wine-display.sh)
execute_process(COMMAND ${WINESERVER} -k OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND sh ${display} stop ${PREFIX}-display)
if(STOP)
  return()
endif()
execute_process(COMMAND sh ${display} start ${PREFIX}-display RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "no X server for the windows")
endif()
file(READ ${PREFIX}-display number)
string(STRIP "${number}" number)
set(ENV{DISPLAY} :${number})
file(REMOVE_RECURSE ${PREFIX})
file(MAKE_DIRECTORY ${PREFIX})
execute_process(COMMAND ${WINESERVER} -p OUTPUT_FILE ${PREFIX}-server.log
  ERROR_FILE ${PREFIX}-server.log)
# No Mono or Gecko installers, no menu entries.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=;winemenubuilder.exe=d")
execute_process(COMMAND ${WINE64} wineboot -i OUTPUT_FILE ${PREFIX}.log ERROR_FILE ${PREFIX}.log
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wineboot failed (${result}); see ${PREFIX}.log")
endif()
# Wine's own fonts (fonts-wine) where Windows keeps its fonts: Marlett draws the symbols of
# the caption buttons, which Wine does not find in its data folder on Debian.
file(GLOB wine_fonts /usr/share/wine/fonts/*.ttf)
file(COPY ${wine_fonts} DESTINATION ${PREFIX}/drive_c/windows/Fonts)
# The X server has no window manager: Wine draws the windows' frames and captions itself, as
# Windows does, and shows, hides and focuses windows at once instead of waiting for a manager
# that never answers. The desktop process (explorer.exe) keeps the default.
foreach(key "X11 Driver=N" "AppDefaults\\explorer.exe\\X11 Driver=Y")
  string(REPLACE "=" ";" key "${key}")
  list(GET key 0 name)
  list(GET key 1 managed)
  execute_process(COMMAND ${WINE64} reg add "HKCU\\Software\\Wine\\${name}" /v Managed
    /d ${managed} /f OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "reg add ${name} failed (${result})")
  endif()
endforeach()
message(STATUS "Wine prefix ${PREFIX} ready")
