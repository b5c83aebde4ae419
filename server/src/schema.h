#pragma once
#include "db.h"

namespace safhar {
// Brings the database up to the newest schema; safe to run on every start.
void migrate(Database& db);
// normalize_search_text(x) in SQL, for searching names that carry no stored search text.
void register_sql_functions(Database& db);
}
