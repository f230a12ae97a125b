# Helpers shared by every folder of the build.

# keydec_area_label(VAR): the label of the tests in the current folder, its path below tests/
# with "/" as "-" (tests/platform/comm -> platform-comm).
function(keydec_area_label var)
  file(RELATIVE_PATH area ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "-" area "${area}")
  set(${var} ${area} PARENT_SCOPE)
endfunction()

# keydec_test_on_system(TEST...): what a test needs to run on the target system; under Wine
# (cmake/Windows.cmake) the run's prefix, which Wine takes the locale from as well.
function(keydec_test_on_system)
  if(WIN32)
    set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED wine-prefix)
  endif()
endfunction()

# keydec_test_can_skip(TEST...): a test that ends with status 77 is shown as skipped, not as
# passed: the status of a GoogleTest program (tests/support/GTestMain.cpp) or a unittest script
# (tests/support/run_unittest.py) in which a case skipped and none failed. Every run of a test
# program gets it, those registered by hand (a filtered second run) as well.
set(KEYDEC_SKIPPED_STATUS 77)
function(keydec_test_can_skip)
  set_tests_properties(${ARGN} PROPERTIES SKIP_RETURN_CODE ${KEYDEC_SKIPPED_STATUS})
endfunction()

# keydec_add_test(NAME SOURCES a.cpp... LIBS lib... [LABELS l...] [NO_LOCALE_RUN] [TIMEOUT s]
#                 [ENVIRONMENT k=v...] [WRAPPER command...])
# One GoogleTest program registered with CTest, labelled with its folder's area and LABELS,
# with a timeout (300 s unless TIMEOUT); unless NO_LOCALE_RUN, it is registered a second time
# (NAME.ru) to run under a Russian locale and a non-UTC time zone. WRAPPER runs the program
# through a command of ours (which gets the program, behind the emulator of a cross build).
function(keydec_add_test name)
  cmake_parse_arguments(T "NO_LOCALE_RUN" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT;WRAPPER"
    ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} keydec_gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})  # tests/support/...
  target_compile_definitions(${name} PRIVATE
    KEYDEC_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KEYDEC_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  keydec_area_label(area)
  list(PREPEND T_LABELS ${area})
  # Reads a test makes are archived in a folder of its own, never in the user's archive.
  list(PREPEND T_ENVIRONMENT "KEYDEC_ARCHIVE=${CMAKE_CURRENT_BINARY_DIR}/${name}.archive")
  if(T_WRAPPER)
    set(command ${T_WRAPPER} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>)
  else()
    set(command ${name})
  endif()
  add_test(NAME ${name} COMMAND ${command})
  set(tests ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${T_ENVIRONMENT}")
  if(NOT T_NO_LOCALE_RUN)
    add_test(NAME ${name}.ru COMMAND ${command})
    list(APPEND tests ${name}.ru)
    set_tests_properties(${name}.ru PROPERTIES LABELS "${T_LABELS};locale" TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "TZ=Asia/Yekaterinburg;LC_ALL=ru_RU.UTF-8;LANG=ru_RU.UTF-8;${T_ENVIRONMENT}")
  endif()
  keydec_test_on_system(${tests})
  keydec_test_can_skip(${tests})
endfunction()

# keydec_add_unittest(NAME SCRIPT file.py LABELS l... [TIMEOUT s] [ENVIRONMENT k=v...])
# A Python unittest script registered with CTest through tests/support/run_unittest.py, on the
# target system (keydec_test_on_system), with a timeout (300 s unless TIMEOUT); a skipped case
# shows as skipped.
function(keydec_add_unittest name)
  cmake_parse_arguments(T "" "SCRIPT;TIMEOUT" "LABELS;ENVIRONMENT" ${ARGN})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE}
    ${PROJECT_SOURCE_DIR}/tests/support/run_unittest.py ${CMAKE_CURRENT_SOURCE_DIR}/${T_SCRIPT})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${T_ENVIRONMENT}")
  keydec_test_on_system(${name})
  keydec_test_can_skip(${name})
endfunction()
