# Applications on the driver and their checks on the emulated board, for the
# firmware build of this tree and for a firmware project of its own that
# finds the installed driver with find_package(Vistrel).
#   Vistrel::...         the libraries: the driver, its ports, the delay
#                        services, the device support
#   VISTREL_LINK_SOURCE  the source of the record of an image's link pins
#   VISTREL_SYSCALLS_SOURCE  the C library's system calls on our device support
#   VISTREL_SIM          the vistrel-sim that runs the checks; none: no checks

# An image: ELF with its map, plus raw binary and Intel hex for flashing.
function(firmware_image name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES SUFFIX .elf)
  target_link_options(${name} PRIVATE -Wl,-Map=$<TARGET_FILE_DIR:${name}>/${name}.map)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> $<TARGET_FILE_DIR:${name}>/${name}.bin
    COMMAND ${CMAKE_OBJCOPY} -O ihex $<TARGET_FILE:${name}> $<TARGET_FILE_DIR:${name}>/${name}.hex
    COMMAND ${CMAKE_SIZE} $<TARGET_FILE:${name}>)
endfunction()

# Links the driver into `target`, with the record of its link pins:
#   DELAY systick (the default) or cycles: the delay service on SysTick, or on
#     the DWT cycle counter, which leaves SysTick to the application
#   SCL, SDA, BUSY: the link's pins, PA0 to PD15 (default PB11, PB10, PB7)
#   PORT device (the default) or registers: the pins through our device
#     support, or through the GPIO registers alone
function(vistrel_driver target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "DELAY;SCL;SDA;BUSY;PORT" "")
  if(NOT ARG_DELAY)
    set(ARG_DELAY systick)
  endif()
  if(NOT ARG_PORT)
    set(ARG_PORT device)
  endif()
  if(NOT ARG_DELAY MATCHES "^(systick|cycles)$" OR NOT ARG_PORT MATCHES "^(device|registers)$")
    message(FATAL_ERROR "${target}: DELAY is systick or cycles, PORT device or registers")
  endif()
  set(delay_library Vistrel::delay)
  if(ARG_DELAY STREQUAL "cycles")
    set(delay_library Vistrel::delay_cycles)
  endif()
  target_sources(${target} PRIVATE ${VISTREL_LINK_SOURCE})
  foreach(line SCL SDA BUSY)
    if(ARG_${line})
      target_compile_definitions(${target} PRIVATE VISTREL_${line}=${ARG_${line}})
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE Vistrel::vistrel Vistrel::vistrel_port_${ARG_PORT} ${delay_library})
endfunction()

# Links the C library newlib-nano into `target`, an image on our device
# support and its linker script: stdio, malloc on the heap between the
# stack's top and the end of RAM, the string and number functions, with our
# system calls. An image without it links no C library (-nostdlib).
#   STDOUT USART1 (the default), USART2 or USART3: where stdout and stderr
#     go; the application configures that USART before the first output
#   PRINTF_FLOAT: printf formats floating point (%f, %e, %g) too, and the
#     image's sources see VISTREL_PRINTF_FLOAT defined
function(vistrel_libc target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "PRINTF_FLOAT" "STDOUT" "")
  if(NOT ARG_STDOUT)
    set(ARG_STDOUT USART1)
  endif()
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_STDOUT MATCHES "^USART[123]$")
    message(FATAL_ERROR "${target}: the C library takes STDOUT USART1, USART2 or USART3, and PRINTF_FLOAT")
  endif()
  target_sources(${target} PRIVATE ${VISTREL_SYSCALLS_SOURCE})
  target_compile_definitions(${target} PRIVATE VISTREL_STDOUT=${ARG_STDOUT})
  # the library's nano headers when compiling, its nano archives when linking
  target_compile_options(${target} PRIVATE --specs=nano.specs)
  target_link_options(${target} PRIVATE --specs=nano.specs)
  if(ARG_PRINTF_FLOAT)
    target_compile_definitions(${target} PRIVATE VISTREL_PRINTF_FLOAT)
    target_link_options(${target} PRIVATE -Wl,--undefined=_printf_float)
  endif()
  target_link_libraries(${target} PRIVATE Vistrel::stm32f103c8 c_nano gcc)
endfunction()

# An application on the driver and our device support: its image NAME.elf
# (.bin, .hex, .map) in the firmware build directory, from its C or C++
# sources, then the choices of vistrel_driver, and the C library:
#   vistrel_application(Clock clock/main.c DELAY cycles SCL PA5 SDA PA6 BUSY PA7)
#   vistrel_application(Printf printf/main.c LIBC newlib-nano STDOUT USART2 PRINTF_FLOAT)
#   LIBC none (the default) or newlib-nano, with the options of vistrel_libc
function(vistrel_application name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "PRINTF_FLOAT" "DELAY;SCL;SDA;BUSY;LIBC;STDOUT" "")
  if(NOT ARG_LIBC)
    set(ARG_LIBC none)
  endif()
  if(NOT ARG_LIBC MATCHES "^(none|newlib-nano)$" OR (ARG_LIBC STREQUAL "none" AND (ARG_STDOUT OR ARG_PRINTF_FLOAT)))
    message(FATAL_ERROR "${name}: LIBC is none or newlib-nano; STDOUT and PRINTF_FLOAT come with newlib-nano")
  endif()
  firmware_image(${name} ${ARG_UNPARSED_ARGUMENTS})
  vistrel_driver(${name} DELAY "${ARG_DELAY}" SCL "${ARG_SCL}" SDA "${ARG_SDA}" BUSY "${ARG_BUSY}")
  target_link_libraries(${name} PRIVATE Vistrel::stm32f103c8)
  if(ARG_LIBC STREQUAL "newlib-nano")
    set(float)
    if(ARG_PRINTF_FLOAT)
      set(float PRINTF_FLOAT)
    endif()
    vistrel_libc(${name} STDOUT "${ARG_STDOUT}" ${float})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

# The ELF file of IMAGE, an application's target or a file (relative to the
# calling CMakeLists.txt's directory), into the variable OUT.
function(_vistrel_image_file image out)
  if(TARGET ${image})
    set(${out} $<TARGET_FILE:${image}> PARENT_SCOPE)
  else()
    get_filename_component(elf ${image} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(${out} ${elf} PARENT_SCOPE)
  endif()
endfunction()

# A CTest case that runs IMAGE (an application's target, or an ELF file) from
# reset on the emulated board with `vistrel-sim run` and passes when the run
# reaches the idle loop with every frame taken and every check held:
#   PNG FILE    the panel at the end equals this picture dot for dot (a
#               mismatch writes FILE's STEM.diff.png beside it); with
#               VISTREL_UPDATE_EXPECTED=1 in ctest's environment the case
#               writes FILE instead, from its own run, when that passes
#   TEXT T...   the module draws each of these texts
#   UNTIL MS    the run goes on to this emulated time (--run-for), for an
#               application that never idles: getting there passes too
#   ARGS A...   further options of `vistrel-sim run`
# Relative files are taken from the calling CMakeLists.txt's directory. With
# VISTREL_COVERAGE_DIR in ctest's environment, each case also writes the
# lines its run executed to NAME.info there (--coverage). The cases carry the
# label `screen`.
function(vistrel_screen_test name image)
  cmake_parse_arguments(PARSE_ARGV 2 screen "" "PNG;UNTIL" "TEXT;ARGS")
  if(screen_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vistrel_screen_test(${name}): unknown arguments ${screen_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT VISTREL_SIM)
    message(STATUS "vistrel_screen_test(${name}): no vistrel-sim found (VISTREL_SIM), so no check")
    return()
  endif()
  _vistrel_image_file(${image} elf)
  set(command ${VISTREL_SIM} run ${elf})
  foreach(text IN LISTS screen_TEXT)
    list(APPEND command --expect-text ${text})
  endforeach()
  if(screen_UNTIL)
    list(APPEND command --run-for ${screen_UNTIL})
  endif()
  list(APPEND command ${screen_ARGS})
  set(runner -DVISTREL_TEST_NAME=${name})
  if(screen_PNG)
    get_filename_component(png ${screen_PNG} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND command --expect-png ${png})
    list(APPEND runner -DVISTREL_EXPECTS_PNG=ON)
  endif()
  # the runner adds --update-expected and --coverage when ctest's environment asks for them
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} ${runner} -P ${VISTREL_SCREEN_TEST_RUNNER} -- ${command}
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES LABELS screen)
endfunction()

# A CTest case that runs IMAGE (an application's target, or an ELF file)
# through the steps of SCENARIO, a scenario file (docs/scenarios.md), with
# `vistrel-sim run --scenario`, and passes when every step holds:
#   BOARD FILE  the board file of the run; by default vistrel-board.yaml
#               beside SCENARIO, when there is one
#   ARGS A...   further options of `vistrel-sim run`
# Relative files are taken from the calling CMakeLists.txt's directory.
function(vistrel_scenario_test name image scenario)
  cmake_parse_arguments(PARSE_ARGV 3 steps "" "BOARD" "ARGS")
  if(steps_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vistrel_scenario_test(${name}): unknown arguments ${steps_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT VISTREL_SIM)
    message(STATUS "vistrel_scenario_test(${name}): no vistrel-sim found (VISTREL_SIM), so no check")
    return()
  endif()
  _vistrel_image_file(${image} elf)
  get_filename_component(file ${scenario} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(directory ${file} DIRECTORY)
  if(steps_BOARD)
    get_filename_component(board ${steps_BOARD} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  elseif(EXISTS ${directory}/vistrel-board.yaml)
    set(board ${directory}/vistrel-board.yaml)
  endif()
  set(command ${VISTREL_SIM} run ${elf} --scenario ${file})
  if(board)
    list(APPEND command --board ${board})
  endif()
  list(APPEND command ${steps_ARGS})
  add_test(NAME ${name} COMMAND ${command} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

set(VISTREL_SCREEN_TEST_RUNNER ${CMAKE_CURRENT_LIST_DIR}/screen_test_runner.cmake)
