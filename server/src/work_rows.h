// The work record as every catalogue endpoint sends it, built from one
// shared SELECT so that sync, lists and detail never disagree.
#pragma once

#include <optional>
#include <string>

#include "http_support.h"

namespace safhar {

// Columns and joins; append WHERE/ORDER BY. The work table is aliased "w",
// authors "a", categories "c".
extern const char* const kWorkSelect;

json work_row_json(const Statement& st, const std::string& base_url);
// The same row as JSON text, appended to `out`: for answers of many rows.
void append_work_row_json(std::string& out, const Statement& st, const std::string& base_url);

// Looks a work up by numeric id, by slug, or by "<id>-<anything>" (the
// reader's transliterated slugs carry the id in front).
std::optional<std::int64_t> resolve_work(Database& db, const std::string& id_or_slug);

std::string century_label(std::int64_t century);
std::string file_url(const std::string& base_url, const std::string& key);

// A new change stamp: later than every stamp already handed out, so that a
// sync cursor never skips a row written after it was issued.
std::int64_t next_change_stamp(Database& db);

}  // namespace safhar
