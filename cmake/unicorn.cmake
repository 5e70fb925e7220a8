# The emulator library: its static archive where the platform ships one, so
# that a process starts without relocating the library's thousands of symbols;
# the shared library otherwise. The archive's symbols stay inside each program
# (--exclude-libs): its own crc32 is never exported in place of zlib's.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(UNICORN REQUIRED IMPORTED_TARGET unicorn)
find_library(UNICORN_ARCHIVE NAMES libunicorn.a HINTS ${UNICORN_LIBRARY_DIRS})
add_library(unicorn_engine INTERFACE)
if(UNICORN_ARCHIVE)
  target_include_directories(unicorn_engine INTERFACE ${UNICORN_INCLUDE_DIRS})
  target_link_libraries(unicorn_engine INTERFACE ${UNICORN_ARCHIVE} Threads::Threads m)
  add_link_options(-Wl,--exclude-libs,libunicorn.a)
else()
  message(STATUS "Unicorn: no static archive found; linking the shared library")
  target_link_libraries(unicorn_engine INTERFACE PkgConfig::UNICORN)
endif()
