# Cross toolchain for the STM32F103C8: arm-none-eabi GCC, Cortex-M3, Thumb.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_OBJCOPY arm-none-eabi-objcopy CACHE FILEPATH "")
set(CMAKE_SIZE arm-none-eabi-size CACHE FILEPATH "")

# No C library to link a test program against: probe with a static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Installed, this file sits in PREFIX/lib/cmake/Vistrel beside the package:
# a project given it alone finds find_package(Vistrel) under PREFIX, wherever
# that is. Packages are searched on the host's paths as they are (no
# CMAKE_FIND_ROOT_PATH, CMAKE_FIND_ROOT_PATH_MODE_PACKAGE left at BOTH), so
# the prefix goes on CMAKE_PREFIX_PATH.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/VistrelTargets.cmake)
  get_filename_component(_vistrel_prefix ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
  if(NOT _vistrel_prefix IN_LIST CMAKE_PREFIX_PATH)
    list(APPEND CMAKE_PREFIX_PATH ${_vistrel_prefix})
  endif()
endif()
