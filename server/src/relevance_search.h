// Searches ranked by relevance, answered from the in-memory copy of the
// works' texts: the text index names the candidate works by the rarest
// trigram of what is looked for, the copy checks and ranks them, and a
// common word is looked for in the copy itself.
#pragma once

#include <cstdint>
#include <vector>

#include "db.h"
#include "work_search.h"
#include "work_texts.h"

namespace safhar {

struct RelevancePage {
  std::vector<std::int64_t> ids;  // the page's works, best first
  std::int64_t total = 0;         // the works that match, at most the cap
  bool capped = false;            // more than the cap match
};

// Rows [offset, offset + limit) of the works whose text holds every token of
// `query`, in the page's order: the text is the phrase, starts with it, has
// it at a word's start, has it elsewhere, has the tokens apart; then the
// phrase's first position (in characters); then the id.
RelevancePage search_by_relevance(Database& db, const WorkTexts& texts, const WorkQuery& query,
                                  std::int64_t offset, std::int64_t limit, std::int64_t count_cap);

}  // namespace safhar
