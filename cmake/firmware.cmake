# Firmware build: the device support, the delay service, the driver library
# `vistrel`, the image `Vistrel`, the example applications and the test image
# that links every driver function.

set(CMAKE_C_STANDARD 11)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

add_library(firmware_settings INTERFACE)
target_compile_definitions(firmware_settings INTERFACE STM32F10X_MD USE_STDPERIPH_DRIVER)
target_include_directories(firmware_settings INTERFACE
  ${CMAKE_SOURCE_DIR}
  ${CMAKE_SOURCE_DIR}/RTE/Device/STM32F103C8
  ${CMAKE_SOURCE_DIR}/RTE/Device/Vistrel)
target_compile_options(firmware_settings INTERFACE
  -mcpu=cortex-m3 -mthumb -Os -g
  -ffreestanding -ffunction-sections -fdata-sections
  # the start-up copy loops must not turn into calls to a C library
  -fno-tree-loop-distribute-patterns
  -Wall -Wextra -Werror
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit>)
target_link_options(firmware_settings INTERFACE
  -mcpu=cortex-m3 -mthumb -nostdlib -Wl,--gc-sections -Wl,--print-memory-usage
  -T${CMAKE_SOURCE_DIR}/RTE/Device/STM32F103C8/STM32F103C8.ld)
target_link_libraries(firmware_settings INTERFACE gcc)

set(DEVICE_DIR ${CMAKE_SOURCE_DIR}/RTE/Device/STM32F103C8)
add_library(stm32f103c8 STATIC
  ${DEVICE_DIR}/startup_stm32f10x_md.cpp
  ${DEVICE_DIR}/system_stm32f10x.cpp
  ${DEVICE_DIR}/stm32f10x_gpio.cpp
  ${DEVICE_DIR}/stm32f10x_rcc.cpp
  ${DEVICE_DIR}/stm32f10x_systick.cpp)
target_link_libraries(stm32f103c8 PUBLIC firmware_settings)

add_library(delay STATIC delay.cpp)
target_link_libraries(delay PUBLIC stm32f103c8)

add_library(vistrel STATIC RTE/Device/Vistrel/Vistrel.cpp)
target_link_libraries(vistrel PUBLIC delay)
add_custom_command(TARGET vistrel POST_BUILD
  COMMAND ${CMAKE_SIZE} -t $<TARGET_FILE:vistrel>
  COMMENT "Driver library vistrel: size of every function (text = flash)")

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

# An application on the driver: its image NAME.elf (.bin, .hex, .map) in the
# firmware build directory, from SOURCES (C or C++) linked with the driver,
# the delay service and the device support.
function(vistrel_application name)
  firmware_image(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE vistrel)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

vistrel_application(Vistrel main.cpp)
add_subdirectory(examples)

# Test image: brings the link up and idles, with every driver function linked
# (through the C caller, which also keeps the header usable from C).
firmware_image(VistrelTest tests/firmware/test_main.c tests/firmware/every_command.c)
target_link_libraries(VistrelTest PRIVATE vistrel)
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
    target_link_libraries(${prefix}_${suffix} PRIVATE vistrel)
  endforeach()
endfunction()

# Images that take exceptions as real firmware does: interrupts, a task
# switcher, supervisor calls, faults, sleep and reset.
test_image_variants(Exceptions tests/firmware/exceptions_main.c TICK NESTED SWITCH SVC FAULTS LOCKUP SLEEP RESET)

# Images of the pins and system peripherals: external interrupts, the debug
# port's pins, the configuration lock, a blink, both watchdogs, the system
# registers.
test_image_variants(Pins tests/firmware/pins_main.c EXTI BLINK SWJ LOCK IWDG WWDG SYSTEM)

# Misbehaving images: each brings the board up, then does one thing firmware
# gets wrong on the desk (or, for the WFI idle loop, right).
test_image_variants(Misbehave tests/firmware/misbehaving_main.c
  POLL_SPI POLL_UNCLOCKED UNMAPPED UNDEFINED SVC RECURSE REFUSED_FRAMES IGNORED_WRITES WFI)

# Images that drive the serial, timer, converter and DMA peripherals as real
# drivers do.
test_image_variants(Peripherals tests/firmware/peripherals_main.c USART_POLLED USART_INTERRUPTS TIMERS ADC DMA)
