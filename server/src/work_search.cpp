#include "work_search.h"

#include "normalize_search_text.h"

namespace safhar {
namespace {

// The trigram index finds nothing shorter than one trigram.
constexpr std::size_t kIndexedTokenChars = 3;

std::size_t code_points(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

WorkQuery parse_work_query(std::string_view text) {
  WorkQuery q;
  auto normalized = normalizeSearchText(text);
  std::size_t pos = 0;
  while (pos < normalized.size() && q.tokens.size() < kMaxQueryTokens) {
    auto end = normalized.find(' ', pos);
    if (end == std::string::npos) end = normalized.size();
    if (end > pos) q.tokens.push_back(normalized.substr(pos, end - pos));
    pos = end + 1;
  }
  for (auto& t : q.tokens) {
    if (!q.phrase.empty()) q.phrase += ' ';
    q.phrase += t;
  }
  return q;
}

std::string fts_match_expression(const std::vector<std::string>& tokens) {
  // Each token is one quoted string, so nothing in it is query syntax; with
  // the trigram tokenizer a quoted string matches as a substring.
  std::string expr;
  for (auto& t : tokens) {
    if (!expr.empty()) expr += ' ';
    expr += '"';
    for (char c : t) {
      if (c == '"') expr += '"';
      expr += c;
    }
    expr += '"';
  }
  return expr;
}

WorkMatch works_matching(const WorkQuery& query, SearchMode mode, bool join_authors,
                         SqlFilter& filter) {
  std::vector<std::string> indexed;
  std::vector<std::string> scanned;
  for (auto& t : query.tokens) {
    // A NUL would end the index's query text early; no work's text holds one.
    bool use_index = mode == SearchMode::Index && code_points(t) >= kIndexedTokenChars &&
                     t.find('\0') == std::string::npos;
    (use_index ? indexed : scanned).push_back(t);
  }
  WorkMatch m;
  m.from = indexed.empty() ? " FROM works w"
                           : " FROM works_fts f JOIN works w ON w.work_id = f.rowid";
  if (join_authors) m.from += " LEFT JOIN authors a ON a.author_id = w.author_id";
  if (!indexed.empty()) {
    m.index_match = fts_match_expression(indexed);
    m.index_alone = scanned.empty();
    filter.add("works_fts MATCH ?", m.index_match);
  }
  for (auto& t : scanned) filter.add("instr(w.search_text, ?) > 0", t);
  return m;
}

}  // namespace safhar
