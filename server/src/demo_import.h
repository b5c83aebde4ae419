#pragma once
#include <string>

#include "db.h"

namespace safhar {
// Loads a demo-library manifest (catalogue, files on disk, users, lists,
// articles, site content) in one transaction. Throws on bad input.
void import_manifest(Database& db, const std::string& manifest_path);
// The search text stored with a work: its titles and author names, normalised.
std::string work_search_text(Database& db, std::int64_t work_id);
}
