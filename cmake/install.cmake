# What `cmake --install` puts under the prefix. The host tools (component
# tools, the Debian package's content): vistrel-sim, its man page and the
# sigrok decoder where libsigrokdecode looks for decoders. The driver for
# firmware projects (component firmware): installed by the firmware build.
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

install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" --install \"${FIRMWARE_DIR}\"
                              --prefix \"\${CMAKE_INSTALL_PREFIX}\" COMMAND_ERROR_IS_FATAL ANY)"
        COMPONENT firmware)

# `make package`: the host tools as a Debian package, its library dependencies
# worked out by dpkg-shlibdeps, the fonts the module draws with named.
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
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xfonts-base, xfonts-wqy, xfonts-intl-chinese, ${LIBZIP_PACKAGE}")
include(CPack)
