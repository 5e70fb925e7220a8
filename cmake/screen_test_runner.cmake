# Runs a screen test's command, given after `--`. With VISTREL_UPDATE_EXPECTED
# set in the environment (to anything but 0), as in
#   VISTREL_UPDATE_EXPECTED=1 ctest --test-dir build -R hello
# the command gets --update-expected: the test's own run, with every option
# it checks with, writes its golden picture, and only when it passes; a case
# with a picture (VISTREL_EXPECTS_PNG) only. With VISTREL_COVERAGE_DIR set, it
# gets --coverage DIR/VISTREL_TEST_NAME.info.
cmake_minimum_required(VERSION 3.25)
math(EXPR last "${CMAKE_ARGC} - 1")
set(command)
set(after_separator OFF)
foreach(i RANGE ${last})
  if(after_separator)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_separator ON)
  endif()
endforeach()
if(VISTREL_EXPECTS_PNG AND NOT "$ENV{VISTREL_UPDATE_EXPECTED}" MATCHES "^0?$")
  list(APPEND command --update-expected)
endif()
if(NOT "$ENV{VISTREL_COVERAGE_DIR}" STREQUAL "")
  list(APPEND command --coverage "$ENV{VISTREL_COVERAGE_DIR}/${VISTREL_TEST_NAME}.info")
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status}")
endif()
