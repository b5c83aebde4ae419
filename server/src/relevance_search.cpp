#include "relevance_search.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>

namespace safhar {
namespace {

// A probe reads the index no further than this many works.
constexpr std::size_t kProbeRows = 128;
// Probes a search may make; further trigrams are not considered.
constexpr std::size_t kMaxProbes = 32;
// Reading candidates from the index costs more per work than a look at the
// copy: it pays only when it leaves out most works (more than 2 in 3).
constexpr std::size_t kIndexShareDivisor = 3;
// Works looked at to guess how common each token is.
constexpr std::size_t kSampleWorks = 256;

std::size_t code_points(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// The trigrams of `text` as the index's tokenizer cuts them: every run of
// three characters, blanks included.
std::vector<std::string_view> trigrams_of(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(text.size());
  std::vector<std::string_view> out;
  for (std::size_t k = 0; k + 3 < starts.size(); ++k)
    out.push_back(text.substr(starts[k], starts[k + 3] - starts[k]));
  return out;
}

// Where a pass finds its candidates: the works whose text has `trigram`,
// read from the index, or (no trigram) every work in the copy.
struct Source {
  std::string trigram;
  std::size_t estimate = 0;  // works expected
};

// Chooses sources by asking the index how common each trigram is.
class Planner {
 public:
  Planner(Database& db, const WorkTexts& texts)
      : texts_(texts),
        probe_(db.prepare("SELECT rowid FROM works_fts WHERE works_fts MATCH ?1 ORDER BY rowid"
                          " LIMIT " + std::to_string(kProbeRows))) {}

  // The cheapest source for works whose text holds every one of `parts`.
  Source source_for(const std::vector<std::string_view>& parts) {
    Source best{"", texts_.size()};
    for (auto part : parts)
      for (auto trigram : trigrams_of(part)) {
        // No text holds a NUL, and the index's query text would end there.
        if (trigram.find('\0') != std::string_view::npos) continue;
        auto n = estimate(trigram);
        if (n < best.estimate) best = {std::string(trigram), n};
      }
    if (best.estimate * kIndexShareDivisor > texts_.size()) return {"", texts_.size()};
    return best;
  }

 private:
  // The works whose text has `trigram`: counted when there are few, else
  // extrapolated from how far into the works the first kProbeRows reach.
  std::size_t estimate(std::string_view trigram) {
    if (auto it = known_.find(trigram); it != known_.end()) return it->second;
    if (probes_ == kMaxProbes) return texts_.size();
    ++probes_;
    probe_.reset();
    probe_.bind(1, fts_match_expression({std::string(trigram)}));
    std::size_t rows = 0;
    std::int64_t last = 0;
    while (probe_.step()) {
      ++rows;
      last = probe_.int64(0);
    }
    std::size_t n = rows;
    if (rows == kProbeRows) {
      auto reached = texts_.find(last);
      n = reached < texts_.size() ? rows * texts_.size() / (reached + 1) : texts_.size();
    }
    known_.emplace(std::string(trigram), n);
    return n;
  }

  const WorkTexts& texts_;
  Statement probe_;
  std::size_t probes_ = 0;
  std::map<std::string, std::size_t, std::less<>> known_;
};

// Calls visit(i) for each candidate work of `source`, in id order, until it
// answers false.
template <typename Visit>
void for_each_candidate(Database& db, const WorkTexts& texts, const Source& source, Visit visit) {
  if (source.trigram.empty()) {
    for (std::size_t i = 0; i < texts.size(); ++i)
      if (!visit(i)) return;
    return;
  }
  auto st = db.prepare("SELECT rowid FROM works_fts WHERE works_fts MATCH ?1 ORDER BY rowid");
  st.bind(1, fts_match_expression({source.trigram}));
  std::size_t at = 0;
  while (st.step()) {
    auto i = texts.find(st.int64(0), at);
    if (i == texts.size()) continue;
    at = i;
    if (!visit(i)) return;
  }
}

struct Ranked {
  int rank;
  std::int64_t position;
  std::int64_t id;
  bool operator<(const Ranked& o) const {
    return std::tie(rank, position, id) < std::tie(o.rank, o.position, o.id);
  }
};

// The tokens, those the fewest works hold first, so a work that lacks one
// is left after as few looks as possible.
std::vector<std::string_view> rarest_first(const std::vector<std::string>& tokens,
                                           const WorkTexts& texts) {
  const std::size_t step = std::max<std::size_t>(1, texts.size() / kSampleWorks);
  std::vector<std::pair<std::size_t, std::string_view>> counted;
  for (auto& token : tokens) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < texts.size(); i += step) n += texts.text(i).find(token) != std::string_view::npos;
    counted.emplace_back(n, token);
  }
  std::stable_sort(counted.begin(), counted.end(),
                   [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<std::string_view> out;
  for (auto& c : counted) out.push_back(c.second);
  return out;
}

}  // namespace

RelevancePage search_by_relevance(Database& db, const WorkTexts& texts, const WorkQuery& query,
                                  std::int64_t offset, std::int64_t limit, std::int64_t count_cap) {
  const std::string& phrase = query.phrase;
  const std::string spaced = " " + phrase;
  const auto wanted = static_cast<std::size_t>(offset + limit);
  Planner planner(db, texts);

  // The works that hold the whole phrase rank before all others, so only
  // they need ranking; the index names them by the phrase's rarest trigram.
  std::vector<Ranked> ranked;
  for_each_candidate(db, texts, planner.source_for({phrase}), [&](std::size_t i) {
    auto text = texts.text(i);
    auto at = text.find(phrase);
    if (at == std::string_view::npos) return true;
    int rank = text.size() == phrase.size() ? 0
               : at == 0                    ? 1
               : text.find(spaced, at - 1) != std::string_view::npos ? 2
                                                                      : 3;
    ranked.push_back({rank, static_cast<std::int64_t>(code_points(text.substr(0, at))) + 1,
                      texts.id(i)});
    return true;
  });
  const std::size_t head = std::min(wanted, ranked.size());
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(head), ranked.end());

  // The works that hold the tokens apart follow in id order: a pass in id
  // order counts every match and stops once the cap is passed and the page
  // has what it needs.
  std::int64_t total = static_cast<std::int64_t>(ranked.size());
  std::vector<std::int64_t> apart;
  const std::size_t apart_wanted = wanted - head;
  if (query.tokens.size() > 1 && (total <= count_cap || apart_wanted > 0)) {
    auto tokens = rarest_first(query.tokens, texts);
    total = 0;
    for_each_candidate(db, texts, planner.source_for(tokens), [&](std::size_t i) {
      auto text = texts.text(i);
      for (auto token : tokens)
        if (text.find(token) == std::string_view::npos) return true;
      ++total;
      if (apart.size() < apart_wanted && text.find(phrase) == std::string_view::npos)
        apart.push_back(texts.id(i));
      return total <= count_cap || apart.size() < apart_wanted;
    });
  }

  RelevancePage page;
  page.capped = total > count_cap;
  page.total = std::min(total, count_cap);
  for (auto r = static_cast<std::size_t>(offset); r < wanted; ++r) {
    if (r < head) page.ids.push_back(ranked[r].id);
    else if (r - ranked.size() < apart.size()) page.ids.push_back(apart[r - ranked.size()]);
    else break;
  }
  return page;
}

}  // namespace safhar
