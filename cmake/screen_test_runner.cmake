# Runs the command after `--` and passes when its exit status is one of
# PASSING (comma-separated), for checks whose command may end in more than
# one good way.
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
execute_process(COMMAND ${command} RESULT_VARIABLE status)
string(REPLACE "," ";" passing "${PASSING}")
if(NOT status IN_LIST passing)
  message(FATAL_ERROR "exit status ${status}, not one of ${PASSING}")
endif()
