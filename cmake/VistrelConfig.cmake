# The installed driver for a firmware project's own cross build (with the
# toolchain file beside this one):
#   find_package(Vistrel REQUIRED)
#   vistrel_application(Hello main.c)
#   vistrel_screen_test(hello Hello PNG screen.png)
#   vistrel_scenario_test(hello_steps Hello scenario.yaml)
# The libraries (Vistrel::vistrel, its ports, the delay services, the device
# support Vistrel::stm32f103c8 with its linker script) carry the target's
# compile and link options for the project's build type; each image compiles
# the record of its link pins, and an image with the C library its system
# calls, from the sources installed beside this file.
include(${CMAKE_CURRENT_LIST_DIR}/VistrelTargets.cmake)
# The libraries are installed in two build types: a project's Debug build
# links the -Og -g3 ones; any other build type, or none, the release ones,
# which CMake takes as the first installed when the project's is not.
get_directory_property(_vistrel_targets IMPORTED_TARGETS)
foreach(_vistrel_target IN LISTS _vistrel_targets)
  get_target_property(_vistrel_types ${_vistrel_target} IMPORTED_CONFIGURATIONS)
  if(_vistrel_target MATCHES "^Vistrel::" AND "RELEASE" IN_LIST _vistrel_types)
    list(REMOVE_ITEM _vistrel_types RELEASE)
    set_target_properties(${_vistrel_target} PROPERTIES IMPORTED_CONFIGURATIONS "RELEASE;${_vistrel_types}")
  endif()
endforeach()
set(VISTREL_LINK_SOURCE ${CMAKE_CURRENT_LIST_DIR}/vistrel_link.cpp)
set(VISTREL_SYSCALLS_SOURCE ${CMAKE_CURRENT_LIST_DIR}/syscalls.cpp)
if(NOT VISTREL_SIM)
  get_filename_component(_vistrel_prefix ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
  find_program(VISTREL_SIM vistrel-sim HINTS ${_vistrel_prefix}/bin)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/vistrel_application.cmake)
