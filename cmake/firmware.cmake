# Firmware build: the device support, the delay service, the driver library
# `vistrel`, the image `Vistrel`, the example applications and the test image
# that links every driver function.

set(CMAKE_C_STANDARD 11)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
# where the installed driver keeps its CMake package and linker script
set(VISTREL_PACKAGE_DIR lib/cmake/Vistrel)

# What every image shares, whatever its device support: the core, the
# freestanding C++ subset, the driver's headers.
add_library(firmware_settings INTERFACE)
target_include_directories(firmware_settings INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/RTE/Device/Vistrel>
  $<INSTALL_INTERFACE:include/vistrel>)
# the debug build (CMAKE_BUILD_TYPE Debug) keeps every variable readable and
# the macros known to the debugger
target_compile_options(firmware_settings INTERFACE
  -mcpu=cortex-m3 -mthumb $<IF:$<CONFIG:Debug>,-Og,-Os> $<IF:$<CONFIG:Debug>,-g3,-g>
  -ffreestanding -ffunction-sections -fdata-sections
  # the start-up copy loops must not turn into calls to a C library
  -fno-tree-loop-distribute-patterns
  $<BUILD_INTERFACE:-Wall -Wextra -Werror>
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit>)
target_link_options(firmware_settings INTERFACE -mcpu=cortex-m3 -mthumb -nostdlib -Wl,--gc-sections -Wl,--print-memory-usage)
target_link_libraries(firmware_settings INTERFACE gcc)

# Our device support: register header, start-up and vector table, SystemInit,
# the peripheral library calls, the linker script.
set(DEVICE_DIR ${CMAKE_SOURCE_DIR}/RTE/Device/STM32F103C8)
add_library(stm32f103c8 STATIC
  ${DEVICE_DIR}/startup_stm32f10x_md.cpp
  ${DEVICE_DIR}/system_stm32f10x.cpp
  ${DEVICE_DIR}/system_core_clock.cpp
  ${DEVICE_DIR}/stm32f10x_gpio.cpp
  ${DEVICE_DIR}/stm32f10x_rcc.cpp
  ${DEVICE_DIR}/stm32f10x_systick.cpp)
target_link_libraries(stm32f103c8 PUBLIC firmware_settings)
target_compile_definitions(stm32f103c8 PUBLIC STM32F10X_MD USE_STDPERIPH_DRIVER)
target_include_directories(stm32f103c8 PUBLIC $<BUILD_INTERFACE:${DEVICE_DIR}>)
target_link_options(stm32f103c8 INTERFACE
  $<BUILD_INTERFACE:-T${DEVICE_DIR}/STM32F103C8.ld>
  $<INSTALL_INTERFACE:-T$<INSTALL_PREFIX>/${VISTREL_PACKAGE_DIR}/STM32F103C8.ld>)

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

# The checks of the applications run with the host build's tests, which
# gives the simulator it builds.
set(VISTREL_SIM "" CACHE FILEPATH "vistrel-sim for the applications' screen tests")
if(NOT VISTREL_SIM)
  find_program(VISTREL_SIM_FOUND vistrel-sim)
  set(VISTREL_SIM ${VISTREL_SIM_FOUND})
endif()
enable_testing()
# the names an installed project knows the libraries by
foreach(library firmware_settings stm32f103c8 vistrel vistrel_port_device vistrel_port_registers delay delay_cycles)
  add_library(Vistrel::${library} ALIAS ${library})
endforeach()
set(VISTREL_LINK_SOURCE ${DRIVER_DIR}/vistrel_link.cpp)
set(VISTREL_SYSCALLS_SOURCE ${DEVICE_DIR}/syscalls.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/vistrel_application.cmake)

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

# Cycles in known places, for the tests of the profiler: a call chain ending
# in a counted loop, a recursion of known depth, an interrupt handler.
firmware_image(Profile tests/firmware/profile_main.c)
target_link_libraries(Profile PRIVATE stm32f103c8)

# An image in the habits of portable Cortex-M firmware: the device header's
# blocks, interrupt numbers and core functions, nothing coded by address.
firmware_image(Portable tests/firmware/portable_main.c)
target_link_libraries(Portable PRIVATE stm32f103c8)

# Test images built from one source in variants: PREFIX_variant.elf for each
# VARIANT, with PREFIX_VARIANT (upper case) defined, linked with the driver.
#   DEFINE D         D_VARIANT defined instead
#   LINK SCL P ...   the driver's link on these pins (vistrel_driver), named by
#                    the link's record though the image never starts the link
function(test_image_variants prefix source)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "DEFINE" "LINK")
  string(TOUPPER ${prefix} define)
  if(arg_DEFINE)
    set(define ${arg_DEFINE})
  endif()
  foreach(variant ${arg_UNPARSED_ARGUMENTS})
    string(TOLOWER ${variant} suffix)
    firmware_image(${prefix}_${suffix} ${source})
    target_compile_definitions(${prefix}_${suffix} PRIVATE ${define}_${variant})
    vistrel_driver(${prefix}_${suffix} ${arg_LINK})
    if(arg_LINK)
      target_link_options(${prefix}_${suffix} PRIVATE -Wl,--undefined=vistrel_link)
    endif()
  endforeach()
endfunction()

# Images that take exceptions as real firmware does: interrupts, a task
# switcher, supervisor calls, faults, sleep and reset.
test_image_variants(Exceptions tests/firmware/exceptions_main.c TICK NESTED SWITCH SVC FAULTS LOCKUP SLEEP RESET RAM CASES)
# the cases the tests call in the idle image
target_link_options(Exceptions_cases PRIVATE -Wl,--undefined=preempts -Wl,--undefined=level_requests
  -Wl,--undefined=tail_chain -Wl,--undefined=stacking -Wl,--undefined=priority_bytes
  -Wl,--undefined=countflag_wraps -Wl,--undefined=bad_return -Wl,--undefined=it_block_sums)

# Images of the pins and system peripherals: external interrupts and events, the debug
# port's pins, the configuration lock, a blink, both watchdogs, the system
# registers.
test_image_variants(Pins tests/firmware/pins_main.c EXTI EVENT BLINK SWJ LOCK IWDG WWDG SYSTEM WATCHDOGS CASES)
target_link_options(Pins_cases PRIVATE -Wl,--undefined=exti_edges -Wl,--undefined=set_and_reset
  -Wl,--undefined=timer_pins -Wl,--undefined=usart_pins)

# Images of the timers' capture/compare channels: outputs, captures, a remap.
test_image_variants(Timers tests/firmware/timers_main.c PWM CAPTURE REMAP)

# Images of the backup domain and the CRC unit: the RTC's second and alarm
# interrupts, what a system reset keeps and a backup domain reset clears, the
# writes the chip ignores, CRCs.
test_image_variants(Backup tests/firmware/backup_main.c SECONDS LSI OVERFLOW ALARM RESET REFUSED CRC)

# Images in the shape of ordinary applications: a timer's blink, printf on
# the serial port, a PWM-dimmed LED.
test_image_variants(Apps tests/firmware/applications_main.c TIMER_BLINK PRINTF PWM_LED)

# Misbehaving images: each brings the board up, then does one thing firmware
# gets wrong on the desk (or, for the WFI idle loop, right).
test_image_variants(Misbehave tests/firmware/misbehaving_main.c
  POLL_UNMODELLED POLL_UNCLOCKED UNMAPPED UNDEFINED SVC RECURSE REFUSED_FRAMES IGNORED_WRITES WFI)

# Images that drive the serial, timer, converter and DMA peripherals as real
# drivers do.
test_image_variants(Peripherals tests/firmware/peripherals_main.c USART_POLLED USART_INTERRUPTS TIMERS ADC DMA CASES)
target_link_options(Peripherals_cases PRIVATE -Wl,--undefined=stop_bits -Wl,--undefined=one_byte
  -Wl,--undefined=circular_receive)
# ADC1 and ADC2 ending their conversions on the interrupt they share
test_image_variants(Peripherals tests/firmware/peripherals_main.c ADC_SHARED)

# Images that drive I2C1 and I2C2 in master mode as a register-level driver
# does, with an LM75 and a 24C02 on the buses; the link moves off their pins
# (PB6, PB7, PB10, PB11) to port A.
test_image_variants(I2c tests/firmware/i2c_main.c LM75 LM75_POS_AT_ADDR EEPROM EEPROM_COUNT NACK INTERRUPTS_DMA BAD_RATE LINK SCL PA5 SDA PA6 BUSY PA7)

# Images that drive SPI1 (and SPI2) in master mode, with a loopback or a 25-series flash
# on the bus; the link moves off SPI1's pins (PA4-PA7) to port B.
test_image_variants(Spi tests/firmware/spi_main.c LOOPBACK FLASH DMA INTERRUPTS LINK SCL PB0 SDA PB1 BUSY PB9)

# Images that answer on I2C1 as a slave (interrupts, polling, DMA) to the
# test's controller parts; the link is on port A as for the masters.
test_image_variants(I2cSlave tests/firmware/i2c_slave_main.c INTERRUPTS POLLED DMA DEFINE I2C_SLAVE
  LINK SCL PA5 SDA PA6 BUSY PA7)

# Images that answer on SPI1 (and SPI2) as a slave to the test's controller
# parts; the link is on port B as for the masters.
test_image_variants(SpiSlave tests/firmware/spi_slave_main.c INTERRUPTS POLLED DMA DEFINE SPI_SLAVE
  LINK SCL PB0 SDA PB1 BUSY PB9)

# Images that drive bxCAN as a register-level driver does: loopback, the bus
# with and without a node to acknowledge, the filter banks, received frames.
test_image_variants(Can tests/firmware/can_main.c LOOPBACK BUS UNACKED FILTERS RECEIVE)

# Images with the C library: malloc up to the heap's end, stdout on USART2.
foreach(variant HEAP USART2)
  string(TOLOWER ${variant} suffix)
  firmware_image(Libc_${suffix} tests/firmware/libc_main.c)
  target_compile_definitions(Libc_${suffix} PRIVATE LIBC_${variant})
endforeach()
vistrel_libc(Libc_heap)
vistrel_libc(Libc_usart2 STDOUT USART2)

# Images at the edges of the chip's rules, where an emulator is easily more
# lenient than the chip, and loops that run for ever.
test_image_variants(Edges tests/firmware/edge_cases_main.c
  DMA_CODE WFE_AFTER_EXCEPTION EXCLUSIVE BRR PUSH_BELOW_RAM STACKING_BELOW_RAM STORM RESET_LOOP SERIAL_FLOOD
  UNPRIVILEGED_FAULT)
target_link_options(Edges_brr PRIVATE -Wl,--undefined=send_at)
# a recursion whose returns land on the instruction each came from
test_image_variants(Edges tests/firmware/edge_cases_main.c RETURN_TO_ITSELF)

# Images of the bit-band aliases: loads and stores for the tests to call, and
# a clock set-up through the aliases of the oscillators' bits.
test_image_variants(BitBand tests/firmware/bit_band_main.c CASES CLOCK)
target_link_options(BitBand_cases PRIVATE -Wl,--undefined=alias_load -Wl,--undefined=alias_store)

# Images that wait for ever where SysTick cannot get them out, and one where
# it still can.
test_image_variants(Loops tests/firmware/handler_loops_main.c HARDFAULT HARDFAULT_WFI PREEMPTIBLE PRIMASK BASEPRI)

# Images that print through SWO: the ITM's stimulus ports through the TPIU,
# and the enables and privilege that keep a write from going out.
foreach(variant PRINT NO_TER NO_TRCENA PRIVILEGE)
  string(TOLOWER ${variant} suffix)
  firmware_image(Swo_${suffix} tests/firmware/swo_main.c)
  target_compile_definitions(Swo_${suffix} PRIVATE SWO_${variant})
  target_link_libraries(Swo_${suffix} PRIVATE stm32f103c8)
endforeach()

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

# The driver installed for firmware projects of their own: its headers, the
# libraries of the driver, its two ports, the two delay services and the
# device support (for the target, beside the package), the linker script, the
# source of the link pins' record that each image compiles with its own pins,
# the C library's system calls that an image with it compiles with its own
# output, the toolchain file, and the package that find_package(Vistrel) reads.
install(FILES ${DRIVER_DIR}/Vistrel.h ${DRIVER_DIR}/vistrel_port.h delay.h stm32f10x_conf.h
              ${DEVICE_DIR}/stm32f10x.h ${DEVICE_DIR}/cortex_m3.h ${DEVICE_DIR}/stm32f10x_gpio.h ${DEVICE_DIR}/stm32f10x_rcc.h
              ${DEVICE_DIR}/stm32f10x_systick.h ${DEVICE_DIR}/system_stm32f10x.h
        DESTINATION include/vistrel)
# The libraries of each build type go to a directory of their own (lib/release,
# lib/debug), so that the package holds both; `installed_libraries` builds
# them alone, for the build type the images are not built in.
set(INSTALLED_LIBRARIES firmware_settings stm32f103c8 vistrel vistrel_port_device vistrel_port_registers delay
    delay_cycles)
install(TARGETS ${INSTALLED_LIBRARIES}
        EXPORT VistrelTargets
        ARCHIVE DESTINATION ${VISTREL_PACKAGE_DIR}/lib/$<LOWER_CASE:$<CONFIG>>)
add_custom_target(installed_libraries)
add_dependencies(installed_libraries ${INSTALLED_LIBRARIES})
install(EXPORT VistrelTargets NAMESPACE Vistrel:: DESTINATION ${VISTREL_PACKAGE_DIR})
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VistrelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion ARCH_INDEPENDENT)
install(FILES cmake/VistrelConfig.cmake ${CMAKE_BINARY_DIR}/VistrelConfigVersion.cmake
              cmake/vistrel_application.cmake cmake/screen_test_runner.cmake cmake/arm-none-eabi.cmake
              ${DEVICE_DIR}/STM32F103C8.ld ${VISTREL_LINK_SOURCE} ${VISTREL_SYSCALLS_SOURCE}
        DESTINATION ${VISTREL_PACKAGE_DIR})

# Images of the flash's program/erase controller: EEPROM emulation in the
# last page, code programmed at run time and called, programming and the mass
# erase from RAM, a wrong key, a word written while programming.
test_image_variants(Flash tests/firmware/flash_main.c EEPROM CODE RAM WRONG_KEY WORD_WRITE)

# A project in the shape of a generated HAL one: its own start-up, system
# file, handlers and a small library of that shape, nothing of our device
# support; the link's record moves the module's lines off I2C1's pins.
firmware_image(HalProject tests/firmware/hal_project/startup.c tests/firmware/hal_project/system.c
  tests/firmware/hal_project/hal.c tests/firmware/hal_project/msp.c tests/firmware/hal_project/interrupts.c
  tests/firmware/hal_project/main.c)
target_compile_definitions(HalProject PRIVATE VISTREL_NO_DEVICE_SUPPORT)
target_link_libraries(HalProject PRIVATE firmware_settings)
target_link_options(HalProject PRIVATE -T${CMAKE_SOURCE_DIR}/tests/firmware/project.ld -Wl,--undefined=vistrel_link)
vistrel_driver(HalProject PORT registers DELAY cycles SCL PA5 SDA PA6 BUSY PA7)

# Images with a USB CDC-ACM device stack of their own: one that echoes what
# the host sends, one that never answers, one with a wrong device
# descriptor, one whose USB clock is not 48 MHz, one that answers every IN
# with NAK.
test_image_variants(Usb tests/firmware/usb_main.c CDC SILENT BAD_DESCRIPTOR CLOCK STUCK)
