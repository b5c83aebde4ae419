// Catalogue sync: changed works and tombstones merged into one stream
// ordered by (change stamp, work id); the cursor is the last item sent.
//
// Tombstones go only to a device that may hold the work. A first sync (no
// cursor) starts with no works, so every tombstone already written is of a
// work it never had: its cursors carry that moment as a floor
// ("<time>|<floor>"), and tombstones at or before the floor are not sent,
// on its first page nor on any later one.
#include <cstdint>
#include <utility>

#include "routes.h"
#include "json_text.h"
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

// A cursor time: the ISO form the server sends, or milliseconds.
bool parse_stamp(std::string_view text, std::int64_t& stamp) {
  if (parse_iso_time(text, stamp)) return true;
  auto ms = parse_int(text);
  if (!ms || *ms < 0) return false;
  stamp = *ms;
  return true;
}

// The newest change stamp handed out so far.
std::int64_t latest_stamp(Database& db) {
  auto st = db.prepare(
      "SELECT max(coalesce((SELECT max(updated_at) FROM works), 0),"
      "           coalesce((SELECT max(removed_at) FROM work_tombstones), 0))");
  return st.step() ? st.int64(0) : 0;
}

void answer_sync(App& app, const httplib::Request& req, httplib::Response& res) {
  int limit = query_limit(req, 1000, 5000);
  Position after{-1, 0};
  std::int64_t floor = -1;  // tombstones at or before it are not sent
  auto since = query(req, "since", 80);
  auto since_id = query(req, "since_id", 20);
  const bool has_cursor = since && !since->empty();
  if (has_cursor) {
    std::string_view text = *since;
    auto bar = text.find('|');
    if (!parse_stamp(text.substr(0, bar), after.stamp) ||
        (bar != std::string_view::npos && !parse_stamp(text.substr(bar + 1), floor)))
      throw HttpError{400, "Parameter 'since' must be a cursor time"};
    after.work_id = 0;
    if (since_id && !since_id->empty()) {
      auto id = parse_int(*since_id);
      if (!id || *id < 0) throw HttpError{400, "Parameter 'since_id' must be a work id"};
      after.work_id = *id;
    }
  } else if (since_id && !since_id->empty()) {
    throw HttpError{400, "Parameter 'since_id' needs 'since'"};
  } else {
    floor = latest_stamp(app.db);
  }
  // Past the floor, the cursor alone decides; before it, the floor does.
  Position removed_after = floor > after.stamp ? Position{floor, INT64_MAX} : after;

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
  removed_st.bind(1, removed_after.stamp).bind(2, removed_after.work_id)
      .bind(3, static_cast<std::int64_t>(limit) + 1);

  // The page is written as text: a thousand rows as a nlohmann tree cost the
  // server four times as long (see json_text.h).
  std::string body = "{\"changes\":[";
  const std::size_t first_row = body.size();
  json removed = json::array();
  bool have_change = changes_st.step();
  bool have_removed = removed_st.step();
  Position last = after;
  int sent = 0;
  while ((have_change || have_removed) && sent < limit) {
    Position c{have_change ? changes_st.int64(13) : 0, have_change ? changes_st.int64(0) : 0};
    Position r{have_removed ? removed_st.int64(1) : 0, have_removed ? removed_st.int64(0) : 0};
    if (have_change && (!have_removed || before(c, r))) {
      if (body.size() > first_row) body += ',';
      append_work_row_json(body, changes_st, app.base_url);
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
  if (sent > 0) {
    auto time = iso_time(last.stamp);
    if (floor > last.stamp) time += "|" + iso_time(floor);
    cursor = {{"updated_at", time}, {"work_id", last.work_id}};
  } else if (has_cursor) {
    cursor = {{"updated_at", *since}, {"work_id", after.work_id}};
  }
  body += "],\"removed\":" + removed.dump() + ",\"cursor\":" + cursor.dump(-1, ' ', false, json::error_handler_t::replace) +
          ",\"has_more\":" + (has_more ? "true" : "false") + "}";
  send_json_text(res, std::move(body));
}

}  // namespace

void register_sync_routes(App& app) {
  add_route(app, Method::Get, "/api/catalog/sync",
            [&app](auto& req, auto& res) { answer_sync(app, req, res); });
}

}  // namespace safhar
