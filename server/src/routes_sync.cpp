// Catalogue sync: changed works and tombstones merged into one stream
// ordered by (change stamp, work id); the cursor is the last item sent.
#include "routes.h"
#include "tokens.h"
#include "work_rows.h"

namespace safhar {
namespace {

struct Position {
  std::int64_t stamp = 0;
  std::int64_t work_id = 0;
};

bool before(const Position& a, const Position& b) {
  return a.stamp < b.stamp || (a.stamp == b.stamp && a.work_id < b.work_id);
}

void answer_sync(App& app, const httplib::Request& req, httplib::Response& res) {
  int limit = query_limit(req, 1000, 5000);
  Position after{-1, 0};
  auto since = query(req, "since", 40);
  auto since_id = query(req, "since_id", 20);
  if (since && !since->empty()) {
    if (!parse_iso_time(*since, after.stamp)) {
      auto ms = parse_int(*since);
      if (!ms || *ms < 0) throw HttpError{400, "Parameter 'since' must be a cursor time"};
      after.stamp = *ms;
    }
    after.work_id = 0;
    if (since_id && !since_id->empty()) {
      auto id = parse_int(*since_id);
      if (!id || *id < 0) throw HttpError{400, "Parameter 'since_id' must be a work id"};
      after.work_id = *id;
    }
  } else if (since_id && !since_id->empty()) {
    throw HttpError{400, "Parameter 'since_id' needs 'since'"};
  }

  // Fetch up to limit + 1 of each kind; merging them tells whether more follow.
  // Two exact index ranges (the rest of the cursor's stamp, then later
  // stamps): one OR condition would rescan every row of a large stamp.
  auto changes_st = app.db.prepare(
      "SELECT * FROM (" + std::string(kWorkSelect) +
      " WHERE w.updated_at = ?1 AND w.work_id > ?2 ORDER BY w.work_id LIMIT ?3)"
      " UNION ALL SELECT * FROM (" + std::string(kWorkSelect) +
      " WHERE w.updated_at > ?1 ORDER BY w.updated_at, w.work_id LIMIT ?3) LIMIT ?3");
  changes_st.bind(1, after.stamp).bind(2, after.work_id).bind(3, static_cast<std::int64_t>(limit) + 1);
  auto removed_st = app.db.prepare(
      "SELECT * FROM (SELECT work_id, removed_at FROM work_tombstones WHERE removed_at = ?1 AND"
      " work_id > ?2 ORDER BY work_id LIMIT ?3) UNION ALL SELECT * FROM (SELECT work_id,"
      " removed_at FROM work_tombstones WHERE removed_at > ?1 ORDER BY removed_at, work_id"
      " LIMIT ?3) LIMIT ?3");
  removed_st.bind(1, after.stamp).bind(2, after.work_id).bind(3, static_cast<std::int64_t>(limit) + 1);

  json changes = json::array();
  json removed = json::array();
  bool have_change = changes_st.step();
  bool have_removed = removed_st.step();
  Position last = after;
  int sent = 0;
  while ((have_change || have_removed) && sent < limit) {
    Position c{have_change ? changes_st.int64(13) : 0, have_change ? changes_st.int64(0) : 0};
    Position r{have_removed ? removed_st.int64(1) : 0, have_removed ? removed_st.int64(0) : 0};
    if (have_change && (!have_removed || before(c, r))) {
      changes.push_back(work_row_json(changes_st, app.base_url));
      last = c;
      have_change = changes_st.step();
    } else {
      removed.push_back(r.work_id);
      last = r;
      have_removed = removed_st.step();
    }
    ++sent;
  }
  bool has_more = have_change || have_removed;
  json cursor = nullptr;
  if (sent > 0) cursor = {{"updated_at", iso_time(last.stamp)}, {"work_id", last.work_id}};
  else if (since && !since->empty()) cursor = {{"updated_at", *since}, {"work_id", after.work_id}};
  send_json(res, {{"changes", changes}, {"removed", removed}, {"cursor", cursor},
                  {"has_more", has_more}});
}

}  // namespace

void register_sync_routes(App& app) {
  add_route(app, Method::Get, "/api/catalog/sync",
            [&app](auto& req, auto& res) { answer_sync(app, req, res); });
}

}  // namespace safhar
