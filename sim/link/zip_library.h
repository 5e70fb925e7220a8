// libzip, loaded the first time a session archive is read. Linked in, it and
// the libraries it needs would be loaded and relocated by every start of the
// tool, some 2 ms, while most runs never open an archive.
#pragma once

#include <zip.h>

namespace vistrel::link {

struct ZipLibrary {
  decltype(&::zip_open) open;
  decltype(&::zip_discard) discard;
  decltype(&::zip_error_init_with_code) error_init_with_code;
  decltype(&::zip_error_strerror) error_strerror;
  decltype(&::zip_error_fini) error_fini;
  decltype(&::zip_name_locate) name_locate;
  decltype(&::zip_fopen_index) fopen_index;
  decltype(&::zip_fread) fread;
  decltype(&::zip_fclose) fclose;
  decltype(&::zip_strerror) strerror;
  decltype(&::zip_file_strerror) file_strerror;
  decltype(&::zip_get_num_entries) get_num_entries;
  decltype(&::zip_get_name) get_name;
};

// The library's functions; throws std::runtime_error, naming the library,
// when it cannot be loaded.
const ZipLibrary& zip_library();

}  // namespace vistrel::link
