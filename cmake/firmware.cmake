# Firmware build: the device support, the delay service, the driver library
# `vistrel`, the image `Vistrel`, the example applications and the test image
# that links every driver function.

set(CMAKE_C_STANDARD 11)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# What every image shares, whatever its device support: the core, the
# freestanding C++ subset, the driver's headers.
add_library(firmware_settings INTERFACE)
target_include_directories(firmware_settings INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/RTE/Device/Vistrel)
target_compile_options(firmware_settings INTERFACE
  -mcpu=cortex-m3 -mthumb -Os -g
  -ffreestanding -ffunction-sections -fdata-sections
  # the start-up copy loops must not turn into calls to a C library
  -fno-tree-loop-distribute-patterns
  -Wall -Wextra -Werror
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit>)
target_link_options(firmware_settings INTERFACE -mcpu=cortex-m3 -mthumb -nostdlib -Wl,--gc-sections -Wl,--print-memory-usage)
target_link_libraries(firmware_settings INTERFACE gcc)

# Our device support: register header, start-up and vector table, SystemInit,
# the peripheral library calls, the linker script.
set(DEVICE_DIR ${CMAKE_SOURCE_DIR}/RTE/Device/STM32F103C8)
add_library(stm32f103c8 STATIC
  ${DEVICE_DIR}/startup_stm32f10x_md.cpp
  ${DEVICE_DIR}/system_stm32f10x.cpp
  ${DEVICE_DIR}/stm32f10x_gpio.cpp
  ${DEVICE_DIR}/stm32f10x_rcc.cpp
  ${DEVICE_DIR}/stm32f10x_systick.cpp)
target_link_libraries(stm32f103c8 PUBLIC firmware_settings)
target_compile_definitions(stm32f103c8 PUBLIC STM32F10X_MD USE_STDPERIPH_DRIVER)
target_include_directories(stm32f103c8 PUBLIC ${DEVICE_DIR})
target_link_options(stm32f103c8 INTERFACE -T${DEVICE_DIR}/STM32F103C8.ld)

# The driver library `vistrel` needs nothing of any device support: it
# reaches the chip through its port (vistrel_port.h) and the delay service.
# Each comes in two implementations; an image links one of each.
set(DRIVER_DIR ${CMAKE_SOURCE_DIR}/RTE/Device/Vistrel)
add_library(vistrel STATIC ${DRIVER_DIR}/Vistrel.cpp)
target_link_libraries(vistrel PUBLIC firmware_settings)
target_compile_definitions(vistrel PRIVATE VISTREL_NO_DEVICE_SUPPORT)
add_custom_command(TARGET vistrel POST_BUILD
  COMMAND ${CMAKE_SIZE} -t $<TARGET_FILE:vistrel>
  COMMENT "Driver library vistrel: size of every function (text = flash)")

add_library(vistrel_port_device STATIC ${DRIVER_DIR}/vistrel_port_device.cpp)
target_link_libraries(vistrel_port_device PUBLIC stm32f103c8)
add_library(vistrel_port_registers STATIC ${DRIVER_DIR}/vistrel_port_registers.cpp)
target_link_libraries(vistrel_port_registers PUBLIC firmware_settings)

add_library(delay STATIC delay.cpp)
target_link_libraries(delay PUBLIC stm32f103c8)
add_library(delay_cycles STATIC delay_cycles.cpp)
target_link_libraries(delay_cycles PUBLIC firmware_settings)
target_compile_definitions(delay_cycles PRIVATE VISTREL_NO_DEVICE_SUPPORT)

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
  set(delay_library delay)
  if(ARG_DELAY STREQUAL "cycles")
    set(delay_library delay_cycles)
  endif()
  target_sources(${target} PRIVATE ${DRIVER_DIR}/vistrel_link.cpp)
  foreach(line SCL SDA BUSY)
    if(ARG_${line})
      target_compile_definitions(${target} PRIVATE VISTREL_${line}=${ARG_${line}})
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE vistrel vistrel_port_${ARG_PORT} ${delay_library})
endfunction()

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

# An application on the driver and our device support: its image NAME.elf
# (.bin, .hex, .map) in the firmware build directory, from its C or C++
# sources, then the choices of vistrel_driver:
#   vistrel_application(Clock clock/main.c DELAY cycles SCL PA5 SDA PA6 BUSY PA7)
function(vistrel_application name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "DELAY;SCL;SDA;BUSY" "")
  firmware_image(${name} ${ARG_UNPARSED_ARGUMENTS})
  vistrel_driver(${name} DELAY "${ARG_DELAY}" SCL "${ARG_SCL}" SDA "${ARG_SDA}" BUSY "${ARG_BUSY}")
  target_link_libraries(${name} PRIVATE stm32f103c8)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

vistrel_application(Vistrel main.cpp)
add_subdirectory(examples)

# Test image: brings the link up and idles, with every driver function linked
# (through the C caller, which also keeps the header usable from C).
firmware_image(VistrelTest tests/firmware/test_main.c tests/firmware/every_command.c)
vistrel_driver(VistrelTest)
target_link_options(VistrelTest PRIVATE -Wl,--undefined=every_command -Wl,--undefined=Delay_ms)

# Small loops whose cycles follow from the core's instruction timings, for
# the tests of the board's cycle model.
firmware_image(CycleLoops tests/firmware/cycle_loops.c)
target_link_libraries(CycleLoops PRIVATE stm32f103c8)
target_link_options(CycleLoops PRIVATE -Wl,--undefined=loop_alu)

# Test images built from one source in variants: PREFIX_variant.elf for each
# VARIANT, with PREFIX_VARIANT (upper case) defined, linked with the driver.
function(test_image_variants prefix source)
  string(TOUPPER ${prefix} define)
  foreach(variant ${ARGN})
    string(TOLOWER ${variant} suffix)
    firmware_image(${prefix}_${suffix} ${source})
    target_compile_definitions(${prefix}_${suffix} PRIVATE ${define}_${variant})
    vistrel_driver(${prefix}_${suffix})
  endforeach()
endfunction()

# Images that take exceptions as real firmware does: interrupts, a task
# switcher, supervisor calls, faults, sleep and reset.
test_image_variants(Exceptions tests/firmware/exceptions_main.c TICK NESTED SWITCH SVC FAULTS LOCKUP SLEEP RESET)

# Misbehaving images: each brings the board up, then does one thing firmware
# gets wrong on the desk (or, for the WFI idle loop, right).
test_image_variants(Misbehave tests/firmware/misbehaving_main.c
  POLL_USART UNMAPPED UNDEFINED SVC RECURSE REFUSED_FRAMES IGNORED_WRITES WFI)

# The driver in a project that brings its own start-up, linker script and
# clock set-up: nothing of our device support is compiled or linked in.
firmware_image(OwnStartup tests/firmware/project_startup.c tests/firmware/project_main.c)
target_compile_definitions(OwnStartup PRIVATE VISTREL_NO_DEVICE_SUPPORT)
target_link_libraries(OwnStartup PRIVATE firmware_settings)
target_link_options(OwnStartup PRIVATE -T${CMAKE_SOURCE_DIR}/tests/firmware/project.ld)
vistrel_driver(OwnStartup PORT registers DELAY cycles SCL PA5 SDA PA6 BUSY PA7)

# The demonstration with the delays on the cycle counter, and with the link
# on other pins of port B (either half of its configuration registers).
vistrel_application(VistrelCycleDelays main.cpp DELAY cycles)
target_link_options(VistrelCycleDelays PRIVATE -Wl,--undefined=set_busy_timeout)
vistrel_application(VistrelOtherPins main.cpp SCL PB0 SDA PB15 BUSY PB9)
