/*
 * Opens the libzip shared library at run time and looks up each function the program uses by name,
 * filling a table of pointers. The first call to the accessor does the loading and later calls
 * return the same table.
 */
#include "zip_library.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <type_traits>

namespace vistrel::link {

namespace {

// VISTREL_LIBZIP: the library's name as the loader knows it (its SONAME).
ZipLibrary load() {
  // The handle is not closed: the pointers in the table are valid only while the library stays
  // loaded.
  void* const handle = dlopen(VISTREL_LIBZIP, RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw std::runtime_error(std::string("cannot load ") + VISTREL_LIBZIP + ": " + dlerror());
  const auto find = [handle](auto& function, const char* name) {
    void* const address = dlsym(handle, name);
    if (!address) throw std::runtime_error(std::string(VISTREL_LIBZIP) + " has no " + name);
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
  };
  ZipLibrary zip{};
  find(zip.open, "zip_open");
  find(zip.discard, "zip_discard");
  find(zip.error_init_with_code, "zip_error_init_with_code");
  find(zip.error_strerror, "zip_error_strerror");
  find(zip.error_fini, "zip_error_fini");
  find(zip.name_locate, "zip_name_locate");
  find(zip.fopen_index, "zip_fopen_index");
  find(zip.fread, "zip_fread");
  find(zip.fclose, "zip_fclose");
  find(zip.strerror, "zip_strerror");
  find(zip.file_strerror, "zip_file_strerror");
  find(zip.get_num_entries, "zip_get_num_entries");
  find(zip.get_name, "zip_get_name");
  return zip;
}

}  // namespace

const ZipLibrary& zip_library() {
  // If load() throws, the static stays unmade and the next call tries again.
  static const ZipLibrary zip = load();
  return zip;
}

}  // namespace vistrel::link
