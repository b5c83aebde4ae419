#pragma once
#include <cstdint>

#include "db.h"

namespace safhar {
// Adds `count` synthetic works (with synthetic authors when the library has
// too few) in one transaction. Returns the number added.
std::int64_t fill_synthetic_works(Database& db, std::int64_t count, std::uint32_t seed);
// Re-stamps `change` works with an edited title and deletes `remove` works
// (leaving tombstones), so that an incremental sync has something to fetch.
void mutate_works(Database& db, std::int64_t change, std::int64_t remove, std::uint32_t seed);
}
