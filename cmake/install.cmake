# What `cmake --install` puts under the prefix. The host tools (component
# tools, the Debian package's content): vistrel-sim, its man page, the sigrok
# decoder where libsigrokdecode looks for decoders, and the images to try. The
# driver for firmware projects (component firmware): installed by the firmware
# build and the build of its libraries in the other build type.
include(GNUInstallDirs)

install(TARGETS vistrel-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

# the man page from the command's own help, its subcommands' included
find_program(HELP2MAN help2man REQUIRED)
set(MAN_PAGE ${CMAKE_BINARY_DIR}/vistrel-sim.1)
add_custom_command(OUTPUT ${MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -DSIM=$<TARGET_FILE:vistrel-sim> -DHELP2MAN=${HELP2MAN} -DOUTPUT=${MAN_PAGE}
          -P ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
  DEPENDS vistrel-sim ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
  COMMENT "Man page vistrel-sim.1")
add_custom_target(man ALL DEPENDS ${MAN_PAGE})
install(FILES ${MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)

install(DIRECTORY decoders/vistrel DESTINATION ${CMAKE_INSTALL_DATADIR}/libsigrokdecode/decoders COMPONENT tools
        FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tools)

# The demonstration and the examples, for `vistrel-sim run` to try: each
# image keeps its symbols for GDB; Bitmaps takes --bitmaps with its directory.
set(IMAGES Vistrel Counter Drawing Bitmaps Clock Thermometer Printf PrintfFloat HalTick)
list(TRANSFORM IMAGES PREPEND ${FIRMWARE_DIR}/)
list(TRANSFORM IMAGES APPEND .elf)
set(IMAGES_DIR ${CMAKE_INSTALL_DATADIR}/vistrel/firmware)
install(FILES ${IMAGES} DESTINATION ${IMAGES_DIR} COMPONENT tools)
install(DIRECTORY examples/bitmaps/ DESTINATION ${IMAGES_DIR}/bitmaps COMPONENT tools
        FILES_MATCHING PATTERN "*.png" PATTERN "*.pbm")

# The driver's libraries go in both build types, so that a project's Debug
# build links them at -Og -g3 and its others as released: the firmware build
# gives one, a build of the libraries alone the other.
if(VISTREL_FIRMWARE_BUILD_TYPE STREQUAL "Debug")
  set(OTHER_BUILD_TYPE Release)
else()
  set(OTHER_BUILD_TYPE Debug)
endif()
string(TOLOWER ${OTHER_BUILD_TYPE} other_build_type)
set(OTHER_LIBRARIES_DIR ${CMAKE_BINARY_DIR}/firmware-libraries-${other_build_type})
ExternalProject_Add(firmware_libraries
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${OTHER_LIBRARIES_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/arm-none-eabi.cmake -DCMAKE_BUILD_TYPE=${OTHER_BUILD_TYPE}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${OTHER_LIBRARIES_DIR} --target installed_libraries
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
foreach(build ${FIRMWARE_DIR} ${OTHER_LIBRARIES_DIR})
  install(CODE "if(NOT EXISTS \"${build}/cmake_install.cmake\")
                  message(FATAL_ERROR \"${build} is not built: make install builds it, so does make host\")
                endif()
                execute_process(COMMAND \"${CMAKE_COMMAND}\" --install \"${build}\"
                                --prefix \"\${CMAKE_INSTALL_PREFIX}\" COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT firmware)
endforeach()

# `make package`: the host tools and the images as a Debian package, its
# library dependencies worked out by dpkg-shlibdeps. The fonts the module
# draws with are built into vistrel-sim: no font package is needed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistrel-tools)
set(CPACK_PACKAGE_VENDOR "The Vistrel developers")
set(CPACK_PACKAGE_CONTACT "The Vistrel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "emulated STM32F103C8 board with the Vistrel display module on its link")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tools)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)  # as Debian ships programs: without their debugging symbols
# libzip is loaded at run time, which the shared library dependencies do not
# see: its package, named after the library as Debian names them (libzip4
# for libzip.so.4)
string(REGEX REPLACE "^(.*)\\.so\\.([0-9]+)$" "\\1\\2" LIBZIP_PACKAGE ${LIBZIP_SONAME})
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${LIBZIP_PACKAGE})
include(CPack)
