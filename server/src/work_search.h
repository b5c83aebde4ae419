// Finding works by their normalised search text: the tokens of a query and
// the SQL that keeps the works whose text contains every one of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sql_binds.h"

namespace safhar {

// Index: searches ranked by relevance without other filters are answered by
// relevance_search (the trigram index and the texts held in memory); with
// filters or another order, the trigram index answers tokens of three or
// more characters and a scan checks the shorter ones among its hits. Scan:
// every token is looked for in every work's text; the same answers, kept to
// measure the index by.
enum class SearchMode { Index, Scan };

struct WorkQuery {
  std::vector<std::string> tokens;  // normalised, at most kMaxQueryTokens
  std::string phrase;               // the tokens joined by one blank
};

constexpr std::size_t kMaxQueryTokens = 6;

WorkQuery parse_work_query(std::string_view text);

struct WorkMatch {
  // " FROM ...", with the works aliased "w" and, when asked, the authors "a".
  std::string from;
  // The index's MATCH text, empty when no token goes to the index.
  std::string index_match;
  // Every token goes to the index: it alone tells which works match.
  bool index_alone = false;
};

// Adds the conditions for `query` to `filter` and returns the FROM clause
// they need.
WorkMatch works_matching(const WorkQuery& query, SearchMode mode, bool join_authors,
                         SqlFilter& filter);

// The text of a MATCH query for the index that finds `tokens` as substrings.
std::string fts_match_expression(const std::vector<std::string>& tokens);

}  // namespace safhar
