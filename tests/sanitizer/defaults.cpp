// What the sanitizers of the checked build do, compiled into each of its
// programs so that they behave the same however they are started (by CTest,
// by a test that runs vistrel-sim, by hand): source lines in every report, a
// stack trace for undefined behaviour, and the leaks they leave out, each
// with its reason. The environment (ASAN_OPTIONS, UBSAN_OPTIONS,
// LSAN_OPTIONS) can still add to these.

extern "C" const char* __asan_default_options() { return "external_symbolizer_path=" VISTREL_SYMBOLIZER; }

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }

extern "C" const char* __lsan_default_suppressions() {
  return
      // libnetpbm: pbm_readpbm allocates the whole dot array first, and when
      // a row of a malformed file cannot be read it reports the error by a
      // long jump, so the array is never handed back and no caller can free
      // it (one array per malformed file).
      "leak:libnetpbm.so\n"
      // Unicorn: the bitmap of a page's translated code, made when a store
      // lands on such a page, is not freed when the engine is closed (one per
      // page and engine; the lockstep's reference is one engine per run).
      "leak:tb_invalidate_phys_page_fast\n";
}
