// The engine's page locks, for the engine linked from its static archive.
//
// Unicorn 2.0.1 keeps no record of which RAM pages hold translated code, so
// every store to RAM takes its slow path for pages that might: it locks the
// pages of the range written and their translated blocks, building and
// freeing a tree of locks each time, before it looks for code to invalidate.
// The locks are there for several CPUs translating on several threads; the
// board runs one CPU on one thread, so these empty ones stand in for the
// archive's (which the build weakens), and a store to RAM only looks for
// code in its page. The invalidation itself takes no lock: it is done the
// same with or without one.
#include <cstdint>

extern "C" {

struct page_collection;
struct uc_struct;

page_collection* page_collection_lock_arm(uc_struct*, std::uint64_t, std::uint64_t) { return nullptr; }

void page_collection_unlock_arm(page_collection*) {}

}  // extern "C"
