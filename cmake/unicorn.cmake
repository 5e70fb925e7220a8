# The emulator library: its static archive where the platform ships one, so
# that a process starts without relocating the library's thousands of symbols;
# the shared library otherwise. The archive's symbols stay inside each program
# (--exclude-libs). It defines a crc32 of its own, a slow one, that would take
# the place of zlib's in a program linked with zlib's archive: a copy of the
# archive names it unicorn_crc32. The copy also weakens the engine's page
# locks, which every store to RAM takes, for the empty ones of
# sim/board/engine/unicorn_page_locks.cpp that each program links.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(UNICORN REQUIRED IMPORTED_TARGET unicorn)
find_library(UNICORN_ARCHIVE NAMES libunicorn.a HINTS ${UNICORN_LIBRARY_DIRS})
add_library(unicorn_engine INTERFACE)
if(UNICORN_ARCHIVE)
  set(UNICORN_OWN_CRC ${CMAKE_BINARY_DIR}/unicorn/libunicorn.a)
  add_custom_command(OUTPUT ${UNICORN_OWN_CRC}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/unicorn
    COMMAND ${CMAKE_OBJCOPY} --redefine-sym crc32=unicorn_crc32 --weaken-symbol=page_collection_lock_arm
            --weaken-symbol=page_collection_unlock_arm ${UNICORN_ARCHIVE} ${UNICORN_OWN_CRC}
    DEPENDS ${UNICORN_ARCHIVE}
    COMMENT "The emulator's archive with its crc32 renamed and its page locks weakened")
  add_custom_target(unicorn_archive DEPENDS ${UNICORN_OWN_CRC})
  add_dependencies(unicorn_engine unicorn_archive)
  target_include_directories(unicorn_engine INTERFACE ${UNICORN_INCLUDE_DIRS})
  add_library(unicorn_page_locks OBJECT ${CMAKE_SOURCE_DIR}/sim/board/engine/unicorn_page_locks.cpp)
  add_dependencies(unicorn_engine unicorn_page_locks)  # its object is on the link line, not a target there
  target_link_libraries(unicorn_engine INTERFACE $<TARGET_OBJECTS:unicorn_page_locks> ${UNICORN_OWN_CRC}
                                                 Threads::Threads m)
  add_link_options(-Wl,--exclude-libs,libunicorn.a)
else()
  message(STATUS "Unicorn: no static archive found; linking the shared library")
  target_link_libraries(unicorn_engine INTERFACE PkgConfig::UNICORN)
endif()
