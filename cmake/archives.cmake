# The C libraries the host programs link, as static archives where the
# platform ships them all, so that a program starts without loading and
# relocating a shared library for each; the shared libraries otherwise, said
# once at configure. libm stays shared with the C library.
#
# vistrel_library(NAME MODULE) makes the target vistrel::NAME from the
# pkg-config module MODULE and the libraries its static link needs.
find_package(PkgConfig REQUIRED)
set(VISTREL_SHARED_LIBRARIES m)

function(vistrel_library name module)
  pkg_check_modules(${name} REQUIRED IMPORTED_TARGET ${module})
  add_library(vistrel::${name} INTERFACE IMPORTED GLOBAL)
  set(archives)
  foreach(library IN LISTS ${name}_STATIC_LIBRARIES)
    if(library IN_LIST VISTREL_SHARED_LIBRARIES)
      list(APPEND archives ${library})
      continue()
    endif()
    find_library(${name}_${library}_ARCHIVE NAMES lib${library}.a HINTS ${${name}_STATIC_LIBRARY_DIRS})
    if(NOT ${name}_${library}_ARCHIVE)
      message(STATUS "${module}: no static archive of lib${library}; linking the shared library")
      target_link_libraries(vistrel::${name} INTERFACE PkgConfig::${name})
      return()
    endif()
    list(APPEND archives ${${name}_${library}_ARCHIVE})
  endforeach()
  target_include_directories(vistrel::${name} INTERFACE ${${name}_STATIC_INCLUDE_DIRS})
  target_link_libraries(vistrel::${name} INTERFACE ${archives})
endfunction()

# libzip is loaded when a session archive is first read (the platform ships
# no archive of it, and it brings a cryptography library along): its headers
# at build time, and the name the loader knows it by.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_library(LIBZIP_SHARED NAMES zip HINTS ${LIBZIP_LIBRARY_DIRS} REQUIRED)
execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${LIBZIP_SHARED} OUTPUT_VARIABLE LIBZIP_HEADERS COMMAND_ERROR_IS_FATAL ANY)
if(NOT LIBZIP_HEADERS MATCHES "SONAME +([^\n ]+)")
  message(FATAL_ERROR "${LIBZIP_SHARED}: no SONAME")
endif()
set(LIBZIP_SONAME ${CMAKE_MATCH_1})
