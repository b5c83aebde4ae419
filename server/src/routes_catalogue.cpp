// Catalogue queries: works with filters, sorts and paging; authors,
// categories and centuries.
#include <algorithm>
#include <unordered_map>

#include "normalize_search_text.h"
#include "relevance_search.h"
#include "routes.h"
#include "sql_binds.h"
#include "work_rows.h"
#include "work_search.h"

namespace safhar {
namespace {

// Beyond this many matches a search reports a lower bound (`capped`).
constexpr std::int64_t kSearchCountCap = 10000;

// A language code: lower-case letters only.
std::optional<std::string> query_language(const httplib::Request& req) {
  // Absent, empty and "all" mean no language filter. A value such as en passes, while en-US or EN
  // is answered with 400.
  auto lang = query(req, "lang", 20);
  if (!lang || lang->empty() || *lang == "all") return std::nullopt;
  for (char c : *lang)
    if (c < 'a' || c > 'z') throw HttpError{400, "Parameter 'lang' must be a language code"};
  return lang;
}

// Each order ends with the work id, so equal rows keep a fixed order and pages cut by LIMIT and
// OFFSET neither repeat nor skip them. The text uses the aliases w and a, and the author and death
// orders need authors in the caller's FROM.
std::string works_order(const std::string& sort, bool has_phrase) {
  // For the phrase "sahih", the text "sahih bukhari" has rank 1 and position 1, and "al sahih" has
  // rank 2 and position 4. A phrase that does not occur gives position 0, which is turned into the
  // largest 32-bit integer so that it sorts last.
  if (sort == "relevance" && has_phrase)
    // The page's ranks: the text is the phrase, starts with it, has it at
    // a word's start, has it elsewhere, has the tokens apart; then where the
    // phrase first occurs.
    return " ORDER BY CASE WHEN w.search_text = :phrase THEN 0"
           " WHEN instr(w.search_text, :phrase) = 1 THEN 1"
           " WHEN instr(w.search_text, ' ' || :phrase) > 0 THEN 2"
           " WHEN instr(w.search_text, :phrase) > 0 THEN 3 ELSE 4 END,"
           " coalesce(nullif(instr(w.search_text, :phrase), 0), 2147483647), w.work_id";
  if (sort == "created_at") return " ORDER BY w.created_at DESC, w.work_id";
  // The title compared is the first one present, in the order Arabic, Latin, Urdu.
  if (sort == "title")
    return " ORDER BY coalesce(w.title_arabic, w.title_latin, w.title_urdu), w.work_id";
  if (sort == "title-desc")
    return " ORDER BY coalesce(w.title_arabic, w.title_latin, w.title_urdu) DESC, w.work_id";
  // IS NULL yields 0 or 1 and is compared first, so works whose author has no such value come
  // last, in the descending death order as well.
  if (sort == "author") return " ORDER BY a.name_arabic IS NULL, a.name_arabic, w.work_id";
  if (sort == "death-desc")
    return " ORDER BY a.death_year_hijri IS NULL, a.death_year_hijri DESC, w.work_id";
  return " ORDER BY a.death_year_hijri IS NULL, a.death_year_hijri, w.work_id";
}

// The list of known names must agree with the branches of works_order(): a name added only here
// would be accepted and then sorted by death year.
std::string effective_sort(const httplib::Request& req, bool has_phrase) {
  static const std::vector<std::string> known = {"relevance", "created_at", "title",
                                                 "title-desc", "author", "death", "death-desc"};
  auto sort = query(req, "sort", 30).value_or("");
  if (!sort.empty() && std::find(known.begin(), known.end(), sort) == known.end())
    throw HttpError{400, "Unknown sort '" + sort + "'"};
  // Relevance needs a phrase to rank by. With no sort, or with sort=relevance, a search is ranked
  // and a plain listing goes by death year.
  if (sort.empty() || sort == "relevance") return has_phrase ? "relevance" : "death";
  return sort;
}

// The number of rows a filtered listing has in all, for its `total`.
std::int64_t count_rows(App& app, const std::string& from, const SqlFilter& filter) {
  // The pieces are joined as they are, so the FROM text must begin with a space. Binding the same
  // filter as the page query keeps the total in step with the rows listed.
  auto st = app.db.prepare("SELECT count(*)" + from + filter.where);
  filter.bind(st);
  return st.step() ? st.int64(0) : 0;
}

// The rows of `ids`, in that order: the page is chosen on small sort keys
// first, so only its own rows are built in full.
json work_rows_in_order(App& app, const std::vector<std::int64_t>& ids) {
  // The IN condition promises no order, so the rows are collected by id and then picked in the
  // order of the list. An id without a row is left out. The ids must be distinct, because a row is
  // moved out on its first use.
  std::unordered_map<std::int64_t, json> by_id;
  auto st = app.db.prepare(std::string(kWorkSelect) +
                           " WHERE w.work_id IN (SELECT value FROM json_each(?1))");
  // The ids travel as one JSON array, such as [7,3,12], so the statement text and its single
  // parameter stay the same for any page size.
  st.bind(1, json(ids).dump());
  while (st.step()) by_id.emplace(st.int64(0), work_row_json(st, app.base_url));
  json works = json::array();
  for (auto id : ids)
    if (auto it = by_id.find(id); it != by_id.end()) works.push_back(std::move(it->second));
  return works;
}

// One list query for /api/works and the author/category work lists; a
// fixed author or category comes from the path.
void answer_work_list(App& app, const httplib::Request& req, httplib::Response& res,
                      std::optional<std::int64_t> fixed_author,
                      std::optional<std::int64_t> fixed_category) {
  int limit = query_limit(req, 50, 500);
  auto offset = query_offset(req);
  SqlFilter filter;
  auto search = parse_work_query(query(req, "q", 500).value_or(""));
  // Records whether a filter or the sort reads the author's columns; works_matching() is told so
  // when it builds the FROM.
  bool by_author_fields = false;
  if (auto lang = query_language(req)) filter.add("w.language = ?", *lang);
  // The word none is tested before query_id() handles the parameter as an id. It selects works
  // whose author has no century.
  if (auto century = query(req, "century", 20); century && *century == "none") {
    filter.add("a.century_id IS NULL");
    by_author_fields = true;
  } else if (auto c = query_id(req, "century")) {
    filter.add("a.century_id = ?", *c);
    by_author_fields = true;
  }
  // A category from the path wins over the query, and cat wins over category:
  // /api/categories/4/works?cat=9 lists category 4. The author below follows the same rule.
  auto category = fixed_category ? fixed_category : query_id(req, "cat");
  if (!category && !fixed_category) category = query_id(req, "category");
  if (category) filter.add("w.category_id = ?", *category);
  auto author = fixed_author ? fixed_author : query_id(req, "author");
  if (author) filter.add("w.author_id = ?", *author);
  // Empty and "all" mean no filter; other values must be one of the four known states, so a
  // misspelt one gives an error instead of an empty list.
  if (auto v = query(req, "verification", 20); v && !v->empty() && *v != "all") {
    if (*v != "verified" && *v != "pending" && *v != "flagged" && *v != "rejected")
      throw HttpError{400, "Unknown verification '" + *v + "'"};
    filter.add("w.verification = ?", *v);
  }
  auto sort = effective_sort(req, !search.phrase.empty());
  // Death order is the default without a search phrase, so a plain listing sets this flag too.
  by_author_fields |= sort == "author" || sort == "death" || sort == "death-desc";
  const bool by_fields = !filter.where.empty();  // the text comes next
  // The three conditions belong together: the ranking takes only the search, the offset, the limit
  // and the cap, so any field filter or other sort has to go through SQL below. Relevance also
  // implies a phrase that is not empty, see effective_sort().
  if (app.opts.search_mode == SearchMode::Index && sort == "relevance" && !by_fields) {
    // Text alone decides: the in-memory copy ranks without reading rows.
    RelevancePage found;
    {
      // The in-memory texts are fetched and searched within one read transaction. The inner block
      // ends it before the full rows are built.
      ReadTransaction read(app.db);
      found = search_by_relevance(app.db, *app.work_texts.current(app.db), search, offset, limit,
                                  kSearchCountCap);
    }
    send_json(res, {{"works", work_rows_in_order(app, found.ids)}, {"total", found.total},
                    {"capped", found.capped}, {"limit", limit}, {"offset", offset}});
    return;
  }
  auto match = works_matching(search, app.opts.search_mode, by_author_fields, filter);
  const auto& from = match.from;

  std::int64_t total = 0;
  bool capped = false;
  {
    // A search counts no further than the cap: the total is then a lower bound.
    const bool searching = !search.tokens.empty();
    // One row more than the cap is counted, to tell a full count from a cut one: 10000 matches
    // give total 10000 and capped false, 10001 or more give total 10000 and capped true. The
    // closing bracket ends the subquery opened in the text below.
    const std::string cap = " LIMIT " + std::to_string(kSearchCountCap + 1) + ")";
    // When the index alone decides, it counts without visiting the works.
    const bool index_counts = match.index_alone && !by_fields;
    // Three ways to count: the text index alone, the filtered rows up to the cap, or, without a
    // search, the exact number of filtered rows.
    std::string sql = index_counts
                          ? "SELECT count(*) FROM (SELECT rowid FROM works_fts WHERE works_fts MATCH :m" + cap
                      : searching ? "SELECT count(*) FROM (SELECT 1" + from + filter.where + cap
                                  : "SELECT count(*)" + from + filter.where;
    auto st = app.db.prepare(sql);
    // The index-only statement has :m as its single parameter; the filter's values belong to the
    // other two forms.
    if (index_counts) st.bind_named(":m", match.index_match);
    else filter.bind(st);
    if (st.step()) total = st.int64(0);
    if (searching && total > kSearchCountCap) {
      total = kSearchCountCap;
      capped = true;
    }
  }
  std::vector<std::int64_t> page;
  {
    // Only ids are selected here, with the same FROM and filter as the count; work_rows_in_order()
    // then reads the full rows of this one page.
    auto st = app.db.prepare("SELECT w.work_id" + from + filter.where +
                             works_order(sort, !search.phrase.empty()) +
                             " LIMIT :limit OFFSET :offset");
    filter.bind(st);
    st.bind_named(":phrase", search.phrase);
    // Names spare working out which positions follow the filter's own values, as answer_authors()
    // has to do.
    st.bind_named(":limit", static_cast<std::int64_t>(limit));
    st.bind_named(":offset", offset);
    while (st.step()) page.push_back(st.int64(0));
  }
  send_json(res, {{"works", work_rows_in_order(app, page)}, {"total", total}, {"capped", capped},
                  {"limit", limit}, {"offset", offset}});
}

void answer_work(App& app, const httplib::Request& req, httplib::Response& res) {
  auto id = resolve_work(app.db, req.matches[1].str());
  if (!id) throw HttpError{404, "Work not found"};
  auto st = app.db.prepare(std::string(kWorkSelect) + " WHERE w.work_id = ?1");
  st.bind(1, *id);
  // The id was resolved by an earlier statement, so the row is checked again here before its
  // columns are read.
  if (!st.step()) throw HttpError{404, "Work not found"};
  json work = work_row_json(st, app.base_url);
  // The numbers 25 and 20 are column positions in kWorkSelect, so a change to the order of its
  // columns must be carried over here.
  work["description"] = st.is_null(25) ? json(nullptr) : json(st.text(25));
  work["century_label"] = st.is_null(20) ? json(nullptr) : json(century_label(st.int64(20)));
  // The same values are sent under a second name, so these copies must come after work_row_json()
  // has built the object.
  work["editor_name"] = work["editor_names"];
  work["total_volumes"] = work["total_volume_count"];
  json volumes = json::array();
  auto vs = app.db.prepare(
      "SELECT volume_id, volume_number, storage_key, volume_content, page_count, file_size_bytes"
      " FROM volumes WHERE work_id = ?1 ORDER BY volume_number");
  vs.bind(1, *id);
  // A work without volumes gets an empty array, not null. Inside a volume, columns that are NULL
  // are sent as null rather than as an empty text or zero.
  while (vs.step()) {
    volumes.push_back({{"volume_id", vs.int64(0)},
                       {"volume_number", vs.int64(1)},
                       {"b2_key", vs.is_null(2) ? json(nullptr) : json(vs.text(2))},
                       {"volume_content", vs.is_null(3) ? json(nullptr) : json(vs.text(3))},
                       {"page_count", vs.is_null(4) ? json(nullptr) : json(vs.int64(4))},
                       {"file_size_bytes", vs.is_null(5) ? json(nullptr) : json(vs.int64(5))}});
  }
  work["volumes"] = volumes;
  send_json(res, {{"work", work}});
}

// Reads columns 0 to 7 by position, in the order selected by answer_authors(). Column 6 gives both
// the century's id and its label, so the two are null together.
json author_json(const Statement& st) {
  return {{"author_id", st.int64(0)},
          {"slug", st.text(1)},
          {"name_arabic", st.text(2)},
          {"name_urdu", st.is_null(3) ? json(nullptr) : json(st.text(3))},
          {"name_latin", st.is_null(4) ? json(nullptr) : json(st.text(4))},
          {"death_year_hijri", st.is_null(5) ? json(nullptr) : json(st.int64(5))},
          {"century_id", st.is_null(6) ? json(nullptr) : json(st.int64(6))},
          {"century_label", st.is_null(6) ? json(nullptr) : json(century_label(st.int64(6)))},
          {"book_count", st.int64(7)}};
}

void answer_authors(App& app, const httplib::Request& req, httplib::Response& res) {
  int limit = query_limit(req, 50, 1000);
  auto offset = query_offset(req);
  SqlFilter filter;
  // The query and the names are both normalised before they are compared. A query that normalises
  // to nothing sets no filter and lists all authors.
  auto q = normalizeSearchText(query(req, "q", 200).value_or(""));
  // In SQL, joining text with NULL gives NULL, so without coalesce an author lacking an Urdu or
  // Latin name would never match. The match is by substring anywhere in the joined names.
  if (!q.empty())
    filter.add(
        "instr(normalize_search_text(a.name_arabic || ' ' || coalesce(a.name_urdu, '') || ' ' ||"
        " coalesce(a.name_latin, '')), ?) > 0",
        q);
  if (auto century = query(req, "century", 20); century && *century == "none") {
    filter.add("a.century_id IS NULL");
  } else if (auto c = query_id(req, "century")) {
    filter.add("a.century_id = ?", *c);
  }
  // The sort names differ from those of the work lists: death-asc and name-asc here, death and
  // title there. The order text is always one of the constants below, so no request text enters
  // the SQL.
  auto sort = query(req, "sort", 20).value_or("death-asc");
  std::string order;
  if (sort == "death-asc" || sort.empty())
    order = " ORDER BY a.death_year_hijri IS NULL, a.death_year_hijri, a.author_id";
  else if (sort == "death-desc")
    order = " ORDER BY a.death_year_hijri IS NULL, a.death_year_hijri DESC, a.author_id";
  else if (sort == "name-asc")
    order = " ORDER BY coalesce(a.name_latin, a.name_arabic), a.author_id";
  else if (sort == "name-desc")
    order = " ORDER BY coalesce(a.name_latin, a.name_arabic) DESC, a.author_id";
  else
    throw HttpError{400, "Unknown sort '" + sort + "'"};

  // Counts all matching authors regardless of the page, so a client can tell how many pages there
  // are.
  const std::int64_t total = count_rows(app, " FROM authors a", filter);
  json authors = json::array();
  auto st = app.db.prepare(
      "SELECT a.author_id, a.slug, a.name_arabic, a.name_urdu, a.name_latin, a.death_year_hijri,"
      " a.century_id, (SELECT count(*) FROM works w WHERE w.author_id = a.author_id)"
      " FROM authors a" +
      filter.where + order + " LIMIT ? OFFSET ?");
  // bind() returns the first free position. With two filter values in positions 1 and 2, the limit
  // goes to 3 and the offset to 4, so these two placeholders must stay last in the statement.
  int next = filter.bind(st);
  st.bind(next, static_cast<std::int64_t>(limit)).bind(next + 1, offset);
  while (st.step()) authors.push_back(author_json(st));
  send_json(res, {{"authors", authors}, {"total", total}});
}

// Authors without a century form one group, placed last with a null id and label. They count
// towards the total: groups of 12, 5 and 3 without a century give 20. A century that has no
// authors does not appear here, unlike in answer_centuries().
void answer_authors_by_century(App& app, const httplib::Request&, httplib::Response& res) {
  json groups = json::array();
  std::int64_t total = 0;
  auto st = app.db.prepare(
      "SELECT century_id, count(*) FROM authors GROUP BY century_id"
      " ORDER BY century_id IS NULL, century_id");
  while (st.step()) {
    json g = {{"century_id", st.is_null(0) ? json(nullptr) : json(st.int64(0))},
              {"author_count", st.int64(1)}};
    g["label"] = st.is_null(0) ? json(nullptr) : json(century_label(st.int64(0)));
    total += st.int64(1);
    groups.push_back(g);
  }
  send_json(res, {{"centuries", groups}, {"total", total}});
}

void answer_categories(App& app, const httplib::Request& req, httplib::Response& res) {
  int limit = query_limit(req, 500, 1000);
  auto offset = query_offset(req);
  SqlFilter filter;
  auto q = normalizeSearchText(query(req, "q", 200).value_or(""));
  // Only the Urdu name is wrapped in coalesce, since the author reads the other two columns as
  // always present.
  if (!q.empty())
    filter.add(
        "instr(normalize_search_text(c.name || ' ' || c.name_arabic || ' ' ||"
        " coalesce(c.name_urdu, '')), ?) > 0",
        q);
  const std::int64_t total = count_rows(app, " FROM categories c", filter);
  json categories = json::array();
  // The book count covers works filed directly under the category and ignores the search text.
  // Main categories come first, then the rest, each by id.
  auto st = app.db.prepare(
      "SELECT c.category_id, c.slug, c.name, c.name_arabic, c.name_urdu, c.dewey_code, c.is_main,"
      " (SELECT count(*) FROM works w WHERE w.category_id = c.category_id)"
      " FROM categories c" +
      filter.where + " ORDER BY c.is_main DESC, c.category_id LIMIT ? OFFSET ?");
  // As in answer_authors(), the limit and offset take the two positions after the filter's values.
  int next = filter.bind(st);
  st.bind(next, static_cast<std::int64_t>(limit)).bind(next + 1, offset);
  while (st.step()) {
    categories.push_back({{"category_id", st.int64(0)},
                          {"slug", st.text(1)},
                          {"name", st.text(2)},
                          {"name_arabic", st.text(3)},
                          {"name_urdu", st.is_null(4) ? json(nullptr) : json(st.text(4))},
                          {"dewey_code", st.is_null(5) ? json(nullptr) : json(st.text(5))},
                          {"is_main", st.int64(6) != 0},
                          {"book_count", st.int64(7)}});
  }
  send_json(res, {{"categories", categories}, {"total", total}});
}

// Starts from the centuries table, so a century without authors or works is listed with zeros.
// Works have no century of their own here; they are counted through their author.
void answer_centuries(App& app, const httplib::Request&, httplib::Response& res) {
  json list = json::array();
  auto st = app.db.prepare(
      "SELECT cy.century_id,"
      " (SELECT count(*) FROM authors a WHERE a.century_id = cy.century_id),"
      " (SELECT count(*) FROM works w JOIN authors a ON a.author_id = w.author_id"
      "   WHERE a.century_id = cy.century_id)"
      " FROM centuries cy ORDER BY cy.century_id");
  while (st.step()) {
    list.push_back({{"century_id", st.int64(0)},
                    {"label", century_label(st.int64(0))},
                    {"author_count", st.int64(1)},
                    {"book_count", st.int64(2)}});
  }
  // The total is the number of centuries in the list, while answer_authors_by_century() uses that
  // field for the number of authors.
  send_json(res, {{"centuries", list}, {"total", list.size()}});
}

}  // namespace

// The handlers keep a reference to the application object, so it must outlive the routes.
void register_catalogue_routes(App& app) {
  add_route(app, Method::Get, "/api/works", [&app](auto& req, auto& res) {
    answer_work_list(app, req, res, std::nullopt, std::nullopt);
  });
  // The pattern takes a single path segment, an id or other name left to resolve_work(), so a
  // longer path such as /api/works/5/pdf does not match it.
  add_route(app, Method::Get, R"(/api/works/([^/]+))",
            [&app](auto& req, auto& res) { answer_work(app, req, res); });
  add_route(app, Method::Get, "/api/authors",
            [&app](auto& req, auto& res) { answer_authors(app, req, res); });
  add_route(app, Method::Get, "/api/authors/by-century",
            [&app](auto& req, auto& res) { answer_authors_by_century(app, req, res); });
  // The author is fixed by the path; the other filters, the search, the sort and the paging still
  // come from the query, as for /api/works.
  add_route(app, Method::Get, R"(/api/authors/([^/]+)/works)", [&app](auto& req, auto& res) {
    answer_work_list(app, req, res, path_id(req, 1, "author"), std::nullopt);
  });
  add_route(app, Method::Get, "/api/categories",
            [&app](auto& req, auto& res) { answer_categories(app, req, res); });
  add_route(app, Method::Get, R"(/api/categories/([^/]+)/works)", [&app](auto& req, auto& res) {
    answer_work_list(app, req, res, std::nullopt, path_id(req, 1, "category"));
  });
  add_route(app, Method::Get, "/api/centuries",
            [&app](auto& req, auto& res) { answer_centuries(app, req, res); });
}

}  // namespace safhar
