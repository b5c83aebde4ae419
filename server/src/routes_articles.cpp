// Articles: published list and detail, likes, the writer's own articles,
// submission for review and document uploads.
#include "normalize_search_text.h"
#include "routes.h"
#include "sql_binds.h"
#include "tokens.h"

namespace safhar {
namespace {

// Compared with the document's content alone, once the form is parsed, so the whole request may be
// larger.
constexpr std::size_t kMaxUploadBytes = 15 * 1024 * 1024;
// Counted in code points through decode_utf8: 500 Arabic letters pass although they take about
// 1000 bytes.
constexpr std::size_t kMaxTitleChars = 500;

// The column order is a contract: article_json reads columns 0 to 14 by position, and the owner
// checks read column 4. The text stops before WHERE so that callers can append their own
// conditions. The left joins keep articles that have no user or category, and a user's display
// name wins over the stored author_name.
const char* const kArticleSelect = R"SQL(
SELECT ar.article_id, ar.title, ar.body, ar.language, ar.user_id,
       coalesce(u.display_name, ar.author_name), ar.published_at, ar.created_at, ar.updated_at,
       ar.category_id, c.name_arabic, ar.view_count,
       (SELECT count(*) FROM article_likes l WHERE l.article_id = ar.article_id),
       ar.status, ar.rejection_reason
FROM articles ar
LEFT JOIN users u ON u.user_id = ar.user_id
LEFT JOIN categories c ON c.category_id = ar.category_id
)SQL";

json opt_text(const Statement& st, int col) {
  return st.is_null(col) ? json(nullptr) : json(st.text(col));
}
json opt_int(const Statement& st, int col) {
  return st.is_null(col) ? json(nullptr) : json(st.int64(col));
}

// A URL slug from the Latin letters and digits of the title; may be empty.
std::string title_slug(const std::string& title) {
  // A run of other bytes becomes one hyphen, and none can lead: "Hello, World!" is "hello-world-"
  // after the loop and "hello-world" after the trim.
  std::string slug;
  for (unsigned char c : title) {
    // The loop variable is unsigned because isalnum and tolower are undefined for negative values,
    // which bytes of UTF-8 text can be as plain char.
    if (std::isalnum(c)) slug += static_cast<char>(std::tolower(c));
    else if (!slug.empty() && slug.back() != '-') slug += '-';
    // The cut may fall right after a hyphen, so the trailing trim has to come after the loop.
    if (slug.size() >= 60) break;
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

// Needs a kArticleSelect statement that already stands on a row. Nullable columns go out as JSON
// null, so their keys are present in every answer. The slug is derived from the title on each read
// and follows a changed title.
json article_json(const Statement& st) {
  return {{"article_id", st.int64(0)},
          {"id", st.int64(0)},
          {"title", st.text(1)},
          {"body", st.text(2)},
          {"language", opt_text(st, 3)},
          {"author_user_id", opt_int(st, 4)},
          {"author_name", opt_text(st, 5)},
          {"published_at", opt_text(st, 6)},
          {"created_at", st.text(7)},
          {"updated_at", st.text(8)},
          {"category_id", opt_int(st, 9)},
          {"category_name", opt_text(st, 10)},
          {"view_count", st.int64(11)},
          {"like_count", st.int64(12)},
          {"status", st.text(13)},
          {"rejection_reason", opt_text(st, 14)},
          {"slug", title_slug(st.text(1))}};
}

// Builds one filter and uses it for both the count and the page, so the total covers every match
// while the list holds at most `limit` rows.
void answer_list(App& app, const httplib::Request& req, httplib::Response& res) {
  int limit = query_limit(req, 20, 100);
  auto offset = query_offset(req);
  SqlFilter filter;
  // Added on every request: this handler looks up no user and cannot tell a writer from anyone
  // else.
  filter.add("ar.status = 'published'");
  // Normalised first because the SQL searches inside a normalised title and name. A query of
  // blanks or tashkeel alone comes out empty and adds no condition.
  auto q = normalizeSearchText(query(req, "q", 200).value_or(""));
  if (!q.empty())
    filter.add("instr(normalize_search_text(ar.title || ' ' || coalesce(u.display_name,"
               " ar.author_name, '')), ?) > 0",
               q);
  if (auto c = query_id(req, "category_id")) filter.add("ar.category_id = ?", *c);
  if (auto a = query_id(req, "author_id")) filter.add("ar.user_id = ?", *a);
  auto sort = query(req, "sort", 20).value_or("");
  // The clause is picked from fixed literals, so the request's sort text never enters the SQL. The
  // article_id at the end breaks ties; without it, rows with equal dates or view counts could
  // change places between pages.
  std::string order;
  if (sort.empty() || sort == "recent" || sort == "all")
    order = " ORDER BY ar.published_at DESC, ar.article_id DESC";
  else if (sort == "views")
    order = " ORDER BY ar.view_count DESC, ar.article_id DESC";
  else
    throw HttpError{400, "Unknown sort '" + sort + "'"};
  // The count joins users because the search condition names u.display_name; no condition here
  // uses categories, so that join is left out.
  std::string from =
      " FROM articles ar LEFT JOIN users u ON u.user_id = ar.user_id";
  std::int64_t total = 0;
  {
    auto st = app.db.prepare("SELECT count(*)" + from + filter.where);
    filter.bind(st);
    if (st.step()) total = st.int64(0);
  }
  json articles = json::array();
  auto st = app.db.prepare(kArticleSelect + filter.where + order + " LIMIT ? OFFSET ?");
  // LIMIT and OFFSET come after the filter's placeholders. With q and category_id both given,
  // these take 1 and 2, next is 3, and the offset goes to 4.
  int next = filter.bind(st);
  st.bind(next, static_cast<std::int64_t>(limit)).bind(next + 1, offset);
  while (st.step()) articles.push_back(article_json(st));
  send_json(res, {{"articles", articles}, {"total", total}});
}

// The article as its reader may see it: published ones for everyone, the
// others only for their writer.
json visible_article(App& app, std::int64_t id, std::optional<std::int64_t> user) {
  auto st = app.db.prepare(std::string(kArticleSelect) + " WHERE ar.article_id = ?1");
  st.bind(1, id);
  if (!st.step()) throw HttpError{404, "Article not found"};
  auto article = article_json(st);
  // The statement still stands on the article's row here. An article without a user_id has no
  // owner, so it never counts as the reader's own.
  bool own = user && !st.is_null(4) && st.int64(4) == *user;
  // Same status and message as for an unknown id, so the answer does not tell that a draft exists.
  if (article["status"] != "published" && !own) throw HttpError{404, "Article not found"};
  return article;
}

// Stricter than visible_article: being published does not help, the user must be the writer.
// Handlers call it before a change as a guard, and after one to answer with the row as stored.
json owned_article(App& app, std::int64_t id, std::int64_t user) {
  auto st = app.db.prepare(std::string(kArticleSelect) + " WHERE ar.article_id = ?1");
  st.bind(1, id);
  if (!st.step() || st.is_null(4) || st.int64(4) != user)
    throw HttpError{404, "Article not found"};
  return article_json(st);
}

void answer_detail(App& app, const httplib::Request& req, httplib::Response& res) {
  auto id = path_id(req, 1, "article");
  // A token changes this answer (drafts, user_liked), so a dead one is 401.
  auto user = optional_user(app, req);
  // Throws before the update below, so a refused request does not count as a view.
  auto article = visible_article(app, id, user);
  if (article["status"] == "published") {
    // The addition happens inside the SQL, on the stored value, so it does not depend on the count
    // read earlier.
    app.db.prepare("UPDATE articles SET view_count = view_count + 1 WHERE article_id = ?1")
        .bind(1, id).run();
    // The article was read before the update, so its copy is raised too: with 7 stored, the row
    // and the answer both say 8.
    article["view_count"] = article["view_count"].get<std::int64_t>() + 1;
  }
  bool liked = false;
  if (user) {
    auto st = app.db.prepare("SELECT 1 FROM article_likes WHERE article_id = ?1 AND user_id = ?2");
    st.bind(1, id).bind(2, *user);
    liked = st.step();
  }
  article["user_liked"] = liked;
  send_json(res, article);
}

// A toggle: the same request sets the like and, sent again, removes it.
void answer_like(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  auto id = path_id(req, 1, "article");
  auto article = visible_article(app, id, user);
  // Still needed after visible_article, which lets writers see their own unpublished articles.
  if (article["status"] != "published") throw HttpError{400, "Only published articles can be liked"};
  app.db.prepare("DELETE FROM article_likes WHERE article_id = ?1 AND user_id = ?2")
      .bind(1, id).bind(2, user).run();
  // The delete doubles as the test: one row removed means the user had liked the article and now
  // does not, none means the like must be added. Read it before another statement changes rows.
  bool liked = app.db.changes() == 0;
  if (liked)
    app.db.prepare("INSERT INTO article_likes (article_id, user_id) VALUES (?1, ?2)")
        .bind(1, id).bind(2, user).run();
  // Counted afresh, since the like_count in `article` dates from before the toggle.
  auto st = app.db.prepare("SELECT count(*) FROM article_likes WHERE article_id = ?1");
  st.bind(1, id);
  st.step();
  send_json(res, {{"liked", liked}, {"like_count", st.int64(0)}});
}

// Lists the writer's articles in any status, last changed first.
void answer_mine(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  int limit = query_limit(req, 100, 500);
  json articles = json::array();
  auto st = app.db.prepare(std::string(kArticleSelect) +
                           " WHERE ar.user_id = ?1 ORDER BY ar.updated_at DESC, ar.article_id DESC"
                           " LIMIT ?2");
  st.bind(1, user).bind(2, static_cast<std::int64_t>(limit));
  while (st.step()) articles.push_back(article_json(st));
  // The total here is the number of rows returned, so it never exceeds the limit, unlike the total
  // in answer_list.
  send_json(res, {{"articles", articles}, {"total", articles.size()}});
}

// An empty optional means the request did not give the field: an update then keeps the stored
// value, while a create requires the title.
struct ArticleFields {
  std::optional<std::string> title, body, language;
  std::optional<std::int64_t> category_id;
};

// Shared by create and update, so a missing title passes here and answer_create refuses it itself.
// A title that is present must not be blank.
ArticleFields read_fields(const json& body) {
  ArticleFields f;
  f.title = body_string(body, "title");
  if (f.title) {
    // For "  Fiqh " the first kept index is 2 and the last is 5, giving a length of 5 - 2 + 1 = 4.
    // An all-blank title has no first index and becomes empty, which the next check refuses.
    auto first = f.title->find_first_not_of(" \t\r\n");
    *f.title = first == std::string::npos
                   ? ""
                   : f.title->substr(first, f.title->find_last_not_of(" \t\r\n") - first + 1);
    if (f.title->empty()) throw HttpError{400, "Title is required"};
    if (decode_utf8(*f.title).size() > kMaxTitleChars) throw HttpError{400, "Title is too long"};
  }
  // JSON null counts as not given, so it leaves a stored body alone; an empty string replaces it.
  if (auto b = body.find("body"); b != body.end() && !b->is_null()) {
    // The document travels as JSON text; an object is accepted and stored as text.
    f.body = b->is_string() ? b->get<std::string>() : b->dump();
    // Measured in bytes, unlike the title.
    if (f.body->size() > 2 * 1024 * 1024) throw HttpError{413, "Article body is too large"};
  }
  f.language = body_string(body, "language");
  if (f.language && *f.language != "ar" && *f.language != "ur" && *f.language != "en")
    throw HttpError{400, "Language must be ar, ur or en"};
  f.category_id = body_int(body, "category_id");
  // The status is checked but not returned; answer_update looks for the key in the request itself.
  if (auto s = body_string(body, "status"); s && *s != "draft")
    throw HttpError{400, "Articles can only be saved as drafts; publishing is decided by editors"};
  return f;
}

// No id passes, which keeps the category optional. Called before the writes, so an unknown one is
// answered with 400.
void require_category(App& app, std::optional<std::int64_t> id) {
  if (!id) return;
  auto st = app.db.prepare("SELECT 1 FROM categories WHERE category_id = ?1");
  st.bind(1, *id);
  if (!st.step()) throw HttpError{400, "Unknown category"};
}

void answer_create(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  auto f = read_fields(json_body(req));
  if (!f.title) throw HttpError{400, "Title is required"};
  require_category(app, f.category_id);
  auto now = iso_time(now_ms());
  app.db.prepare("INSERT INTO articles (user_id, title, body, language, category_id, status,"
                 " created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'draft', ?6, ?6)")
      .bind(1, user).bind(2, *f.title).bind(3, f.body.value_or(""))
      .bind(4, f.language).bind(5, f.category_id).bind(6, now).run();
  // Read back through the joins, so the answer has the same shape as the other article answers,
  // names included.
  send_json(res, owned_article(app, app.db.last_insert_id(), user), 201);
}

void answer_update(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  auto id = path_id(req, 1, "article");
  auto article = owned_article(app, id, user);
  // Submitted articles pass this check and can still be edited.
  if (article["status"] == "published")
    throw HttpError{409, "A published article can no longer be edited"};
  auto body = json_body(req);
  auto f = read_fields(body);
  require_category(app, f.category_id);
  // Saving a submitted or rejected article makes it a draft again.
  bool to_draft = body.contains("status");
  // An empty optional binds NULL, and coalesce then keeps the stored column: a request with just a
  // title changes the title and updated_at and nothing else.
  app.db.prepare("UPDATE articles SET title = coalesce(?1, title), body = coalesce(?2, body),"
                 " language = coalesce(?3, language), category_id = coalesce(?4, category_id),"
                 " status = CASE WHEN ?5 THEN 'draft' ELSE status END, updated_at = ?6"
                 " WHERE article_id = ?7")
      .bind(1, f.title).bind(2, f.body).bind(3, f.language).bind(4, f.category_id)
      .bind(5, to_draft ? 1 : 0).bind(6, iso_time(now_ms())).bind(7, id).run();
  send_json(res, owned_article(app, id, user));
}

void answer_submit(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  auto id = path_id(req, 1, "article");
  auto article = owned_article(app, id, user);
  // Refuses articles already submitted as well as published ones.
  if (article["status"] != "draft" && article["status"] != "rejected")
    throw HttpError{409, "Only drafts and rejected articles can be submitted"};
  if (article["title"].get<std::string>().empty()) throw HttpError{400, "Title is required"};
  // Clears the reason of an earlier rejection, which no longer applies once the article waits for
  // a new decision.
  app.db.prepare("UPDATE articles SET status = 'submitted', rejection_reason = NULL,"
                 " updated_at = ?1 WHERE article_id = ?2")
      .bind(1, iso_time(now_ms())).bind(2, id).run();
  send_json(res, owned_article(app, id, user));
}

void answer_delete(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  auto id = path_id(req, 1, "article");
  // Called for its 404 alone; the returned article is not used.
  owned_article(app, id, user);
  app.db.prepare("DELETE FROM articles WHERE article_id = ?1").bind(1, id).run();
  send_json(res, {{"success", true}});
}

void answer_upload(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  if (!req.is_multipart_form_data()) throw HttpError{400, "Expected a multipart form"};
  // A missing part reads as an empty string, so the checks below treat absent and empty fields
  // alike.
  auto field = [&](const char* name) {
    return req.has_file(name) ? req.get_file_value(name).content : std::string();
  };
  if (!req.has_file("doc") || req.get_file_value("doc").filename.empty())
    throw HttpError{400, "Please choose a document"};
  auto doc = req.get_file_value("doc");
  if (doc.content.size() > kMaxUploadBytes) throw HttpError{413, "File is larger than 15 MB"};
  // The last dot counts: "notes.final.DOCX" gives "docx" after lowercasing. A name without a dot
  // gives an empty extension and is refused.
  auto dot = doc.filename.rfind('.');
  std::string ext = dot == std::string::npos ? "" : doc.filename.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != "doc" && ext != "docx" && ext != "pdf" && ext != "odt" && ext != "rtf")
    throw HttpError{400, "Only .doc, .docx, .pdf, .odt and .rtf documents are accepted"};
  auto title = field("title");
  auto author = field("author_name");
  if (title.empty() || decode_utf8(title).size() > kMaxTitleChars)
    throw HttpError{400, "Title is required"};
  if (author.empty() || decode_utf8(author).size() > 200)
    throw HttpError{400, "Author name is required"};
  auto language = field("language");
  if (language.empty()) language = "ar";
  if (language != "ar" && language != "ur" && language != "en")
    throw HttpError{400, "Language must be ar, ur or en"};
  std::optional<std::int64_t> category;
  // An empty field leaves the category unset and stores NULL; anything else must be a positive
  // integer that names an existing category.
  if (auto c = field("category_id"); !c.empty()) {
    category = parse_int(c);
    if (!category || *category <= 0) throw HttpError{400, "Unknown category"};
    require_category(app, category);
  }
  // Spans both inserts, with the commit after the second, so that the article and its document are
  // stored together.
  Transaction tx(app.db);
  auto now = iso_time(now_ms());
  // The editors format the document; until then it waits as a submitted article.
  app.db.prepare("INSERT INTO articles (user_id, author_name, title, body, language, category_id,"
                 " status, created_at, updated_at) VALUES (?1, ?2, ?3, '', ?4, ?5, 'submitted',"
                 " ?6, ?6)")
      .bind(1, user).bind(2, author).bind(3, title).bind(4, language).bind(5, category)
      .bind(6, now).run();
  // Taken before the upload row is inserted, since that insert can replace the last id.
  auto article_id = app.db.last_insert_id();
  app.db.prepare("INSERT INTO article_uploads (article_id, file_name, content_type, data,"
                 " created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
      .bind(1, article_id).bind(2, doc.filename).bind(3, doc.content_type)
      .bind_blob(4, doc.content.data(), doc.content.size()).bind(5, now).run();
  tx.commit();
  send_json(res, {{"success", true}, {"article_id", article_id}}, 201);
}

}  // namespace

void register_article_routes(App& app) {
  auto route = [&app](Method m, const char* pattern,
                      void (*fn)(App&, const httplib::Request&, httplib::Response&)) {
    // Copies `fn`, a parameter that is gone once `route` returns, but refers to the App, which
    // must therefore live as long as the handlers.
    add_route(app, m, pattern, [&app, fn](auto& req, auto& res) { fn(app, req, res); });
  };
  route(Method::Get, "/api/articles", answer_list);
  route(Method::Post, "/api/articles", answer_create);
  route(Method::Get, "/api/articles/mine", answer_mine);
  route(Method::Post, "/api/articles/upload-doc", answer_upload);
  // The id patterns accept digits alone, so "mine" and "upload-doc" cannot be taken for an id. The
  // group in parentheses is what path_id(req, 1, ...) reads.
  route(Method::Get, R"(/api/articles/([0-9]+))", answer_detail);
  route(Method::Put, R"(/api/articles/([0-9]+))", answer_update);
  route(Method::Delete, R"(/api/articles/([0-9]+))", answer_delete);
  route(Method::Post, R"(/api/articles/([0-9]+)/like)", answer_like);
  route(Method::Post, R"(/api/articles/([0-9]+)/submit)", answer_submit);
}

}  // namespace safhar
