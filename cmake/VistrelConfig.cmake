# The installed driver for a firmware project's own cross build (with the
# toolchain file beside this one):
#   find_package(Vistrel REQUIRED)
#   vistrel_application(Hello main.c)
#   vistrel_screen_test(hello Hello PNG screen.png)
# Vistrel::vistrel is the driver with the delay service and the device support,
# and carries the target's compile and link options and its linker script.
include(${CMAKE_CURRENT_LIST_DIR}/VistrelTargets.cmake)
set(VISTREL_DRIVER Vistrel::vistrel)
if(NOT VISTREL_SIM)
  get_filename_component(_vistrel_prefix ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
  find_program(VISTREL_SIM vistrel-sim HINTS ${_vistrel_prefix}/bin)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/vistrel_application.cmake)
