#include "relevance_search.h"

#include <algorithm>
#include <map>
#include <queue>
#include <string_view>
#include <tuple>

namespace safhar {
namespace {

// A probe reads the index no further than this many works.
constexpr std::size_t kProbeRows = 128;
// Probes a search may make; further trigrams are not considered.
constexpr std::size_t kMaxProbes = 32;
// What a candidate costs, in units of one work looked at by a sweep over the
// copy (which reads the texts in order, mostly from the processor's cache):
// an entry the index reads, and a candidate it names, whose text is then
// read from wherever it lies. Measured at 200,000 works.
constexpr double kIndexEntryCost = 3;
constexpr double kCandidateCost = 10;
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

// Where a pass finds its candidates: the works whose text has every one of
// `trigrams`, read from the index, or (none) every work in the copy.
struct Source {
  std::vector<std::string> trigrams;
  bool sweeps() const { return trigrams.empty(); }
};

// Chooses sources by asking the index how common each trigram is.
class Planner {
 public:
  Planner(Database& db, const WorkTexts& texts)
      : texts_(texts),
        probe_(db.prepare("SELECT rowid FROM works_fts WHERE works_fts MATCH ?1 ORDER BY rowid"
                          " LIMIT " + std::to_string(kProbeRows))) {}

  // The cheapest source for works whose text holds every one of `parts`:
  // the rarest trigram of each part, as many of them as make the expected
  // work smaller, the rarest first. Only one trigram per part: a part's
  // trigrams mostly occur in the same works, where different parts' do not.
  Source source_for(const std::vector<std::string_view>& parts) {
    std::vector<std::pair<std::size_t, std::string_view>> rarest;
    for (auto part : parts) {
      std::pair<std::size_t, std::string_view> best{texts_.size() + 1, {}};
      for (auto trigram : trigrams_of(part)) {
        // No text holds a NUL, and the index's query text would end there.
        if (trigram.find('\0') != std::string_view::npos) continue;
        auto n = estimate(trigram);
        if (n < best.first) best = {n, trigram};
      }
      if (!best.second.empty()) rarest.push_back(best);
    }
    std::sort(rarest.begin(), rarest.end());
    const double works = static_cast<double>(texts_.size());
    double best_cost = works;  // a sweep
    double entries = 0, share = 1;
    std::size_t use = 0;
    for (std::size_t k = 0; k < rarest.size(); ++k) {
      entries += static_cast<double>(rarest[k].first);
      share *= static_cast<double>(rarest[k].first) / std::max(works, 1.0);
      double cost = kIndexEntryCost * entries + kCandidateCost * works * share;
      if (cost < best_cost) {
        best_cost = cost;
        use = k + 1;
      }
    }
    Source source;
    for (std::size_t k = 0; k < use; ++k) source.trigrams.emplace_back(rarest[k].second);
    return source;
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
// answers false. A sweep visits only the works whose text holds `first`
// (which every match holds): it is looked for in all texts at once, one
// memchr run over the whole copy rather than one per text.
template <typename Visit>
void for_each_candidate(Database& db, const WorkTexts& texts, const Source& source,
                        const TextNeedle& first, Visit visit) {
  if (source.sweeps()) {
    const std::string_view all = texts.all();
    const std::size_t length = first.text().size();
    std::size_t i = 0, from = 0;
    while (i < texts.size()) {
      auto at = first.find_in(all, from);
      if (at == std::string_view::npos) return;
      while (texts.start(i + 1) <= at) ++i;
      if (at + length <= texts.start(i + 1)) {
        if (!visit(i)) return;
        from = texts.start(++i);
      } else {
        from = at + 1;  // runs on into the next text
      }
    }
    return;
  }
  auto st = db.prepare("SELECT rowid FROM works_fts WHERE works_fts MATCH ?1 ORDER BY rowid");
  st.bind(1, fts_match_expression(source.trigrams));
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

// The works that hold the whole phrase, ranked: only the best `wanted` are
// kept, so memory does not grow with the number of matches.
class PhraseRanking {
 public:
  PhraseRanking(const std::string& phrase, const ByteCounts& counts, std::size_t wanted)
      : phrase_(phrase, counts), spaced_(" " + phrase, counts), wanted_(wanted) {}

  // Ranks the work when its text holds the phrase; false when it does not.
  bool add(std::string_view text, std::int64_t id) {
    auto at = phrase_.find_in(text);
    if (at == std::string_view::npos) return false;
    ++matches_;
    int rank = text.size() == phrase_.text().size()                      ? 0
               : at == 0                                                 ? 1
               : spaced_.find_in(text, at - 1) != std::string_view::npos ? 2
                                                                         : 3;
    Ranked r{rank, static_cast<std::int64_t>(code_points(text.substr(0, at))) + 1, id};
    if (best_.size() < wanted_) {
      best_.push(r);
    } else if (r < best_.top()) {
      best_.pop();
      best_.push(r);
    }
    return true;
  }
  std::size_t matches() const { return matches_; }
  const TextNeedle& phrase() const { return phrase_; }
  // The ids kept, best first; empties the ranking.
  std::vector<std::int64_t> take_ids() {
    std::vector<std::int64_t> ids(best_.size());
    for (auto k = ids.size(); k-- > 0; best_.pop()) ids[k] = best_.top().id;
    return ids;
  }

 private:
  TextNeedle phrase_, spaced_;
  std::size_t wanted_;
  std::size_t matches_ = 0;
  std::priority_queue<Ranked> best_;  // the worst kept on top
};

// The tokens, those the fewest works hold first, so a work that lacks one
// is left after as few looks as possible.
std::vector<TextNeedle> rarest_first(const std::vector<std::string>& tokens,
                                     const WorkTexts& texts) {
  const std::size_t step = std::max<std::size_t>(1, texts.size() / kSampleWorks);
  std::vector<std::pair<std::size_t, TextNeedle>> counted;
  for (auto& token : tokens) {
    TextNeedle needle(token, texts.byte_counts());
    std::size_t n = 0;
    for (std::size_t i = 0; i < texts.size(); i += step) n += needle.in(texts.text(i));
    counted.emplace_back(n, std::move(needle));
  }
  std::stable_sort(counted.begin(), counted.end(),
                   [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<TextNeedle> out;
  for (auto& c : counted) out.push_back(std::move(c.second));
  return out;
}

}  // namespace

RelevancePage search_by_relevance(Database& db, const WorkTexts& texts, const WorkQuery& query,
                                  std::int64_t offset, std::int64_t limit, std::int64_t count_cap) {
  const auto wanted = static_cast<std::size_t>(offset + limit);
  Planner planner(db, texts);
  PhraseRanking ranking(query.phrase, texts.byte_counts(), wanted);
  const TextNeedle& phrase = ranking.phrase();
  auto tokens = rarest_first(query.tokens, texts);
  std::vector<std::string_view> token_parts;
  for (auto& t : tokens) token_parts.push_back(t.text());

  // The works that hold the whole phrase rank before all others; those
  // that hold the tokens apart follow in id order.
  std::int64_t total = 0;
  std::vector<std::int64_t> apart;  // the first `wanted` in id order
  auto phrase_source = planner.source_for({phrase.text()});
  if (tokens.size() == 1 || phrase_source.sweeps()) {
    // One pass over the works that may hold every token: each match is
    // counted, then ranked or set apart. One token is the phrase itself.
    const bool one_token = tokens.size() == 1;
    auto source = one_token ? phrase_source : planner.source_for(token_parts);
    for_each_candidate(db, texts, source, tokens.front(), [&](std::size_t i) {
      auto text = texts.text(i);
      if (!one_token)
        for (auto& token : tokens)
          if (!token.in(text)) return true;
      if (!ranking.add(text, texts.id(i))) {
        if (one_token) return true;
        if (apart.size() < wanted) apart.push_back(texts.id(i));
      }
      ++total;
      return true;
    });
  } else {
    // The index names few works that may hold the phrase: rank them first,
    // then count in id order, stopping once the cap is passed and the page
    // has the works it needs from those that hold the tokens apart.
    for_each_candidate(db, texts, phrase_source, phrase, [&](std::size_t i) {
      ranking.add(texts.text(i), texts.id(i));
      return true;
    });
    total = static_cast<std::int64_t>(ranking.matches());
    const std::size_t apart_wanted = wanted - std::min(wanted, ranking.matches());
    if (total <= count_cap || apart_wanted > 0) {
      total = 0;
      for_each_candidate(db, texts, planner.source_for(token_parts), tokens.front(), [&](std::size_t i) {
        auto text = texts.text(i);
        for (auto& token : tokens)
          if (!token.in(text)) return true;
        ++total;
        if (apart.size() < apart_wanted && !phrase.in(text)) apart.push_back(texts.id(i));
        return total <= count_cap || apart.size() < apart_wanted;
      });
    }
  }

  auto ranked = ranking.take_ids();
  RelevancePage page;
  page.capped = total > count_cap;
  page.total = std::min(total, count_cap);
  for (auto r = static_cast<std::size_t>(offset); r < wanted; ++r) {
    if (r < ranked.size()) page.ids.push_back(ranked[r]);
    else if (r - ranked.size() < apart.size()) page.ids.push_back(apart[r - ranked.size()]);
    else break;
  }
  return page;
}

}  // namespace safhar
