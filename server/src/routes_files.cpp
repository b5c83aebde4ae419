// Book files and covers from the file store (BLOBs in the database), read
// in pieces so that Range requests never load a whole book. Ranges are
// served here, not by the HTTP library, which does not clamp them.
#include <memory>

#include "byte_range.h"
#include "routes.h"
#include "work_rows.h"

namespace safhar {
namespace {

// Storage keys are relative names such as "books/12/vol-1.pdf"; anything
// that could climb out of the store or smuggle control bytes is refused.
bool is_valid_storage_key(const std::string& key) {
  if (key.empty() || key.size() > 512 || key.front() == '/') return false;
  for (unsigned char c : key)
    if (c < 0x20 || c == 0x7F || c == '\\') return false;
  std::size_t pos = 0;
  while (pos <= key.size()) {
    auto end = key.find('/', pos);
    if (end == std::string::npos) end = key.size();
    auto segment = key.substr(pos, end - pos);
    if (segment.empty() || segment == "." || segment == "..") return false;
    pos = end + 1;
  }
  return true;
}

// A file's data blob, opened on first read and kept open while one answer is
// sent. Reads take the database lock; a row changed meanwhile is reopened.
class OpenBlob {
 public:
  OpenBlob(Database* db, std::int64_t rowid) : db_(db), rowid_(rowid) {}
  OpenBlob(const OpenBlob&) = delete;
  OpenBlob& operator=(const OpenBlob&) = delete;
  ~OpenBlob() {
    auto lock = db_->lock();
    if (blob_) sqlite3_blob_close(blob_);
  }

  bool read(char* out, std::size_t n, std::size_t pos) {
    auto lock = db_->lock();
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!blob_ && sqlite3_blob_open(db_->handle(), "main", "files", "data", rowid_, 0, &blob_) != SQLITE_OK) {
        sqlite3_blob_close(blob_);
        blob_ = nullptr;
        return false;
      }
      int rc = sqlite3_blob_read(blob_, out, static_cast<int>(n), static_cast<int>(pos));
      if (rc == SQLITE_OK) return true;
      sqlite3_blob_close(blob_);
      blob_ = nullptr;
      if (rc != SQLITE_ABORT) return false;  // SQLITE_ABORT: the row changed; open it again once
    }
    return false;
  }

 private:
  Database* db_;
  std::int64_t rowid_;
  sqlite3_blob* blob_ = nullptr;
};

void serve_file(App& app, const std::string& key, const httplib::Request& req,
                httplib::Response& res) {
  if (!is_valid_storage_key(key)) throw HttpError{400, "Invalid storage key"};
  auto st = app.db.prepare(
      "SELECT rowid, content_type, length(data) FROM files WHERE storage_key = ?1");
  st.bind(1, key);
  if (!st.step()) throw HttpError{404, "File not found"};
  auto rowid = st.int64(0);
  auto type = st.text(1);
  auto size = static_cast<std::size_t>(st.int64(2));
  auto range = parse_byte_range(req.get_header_value("Range"), size);
  if (range.kind == ByteRange::Kind::Unsatisfiable) {
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    throw HttpError{416, "Requested range not satisfiable"};
  }
  std::size_t first = 0, length = size;
  res.status = 200;
  if (range.kind == ByteRange::Kind::Part) {
    first = static_cast<std::size_t>(range.first);
    length = static_cast<std::size_t>(range.last - range.first + 1);
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                        std::to_string(range.last) + "/" + std::to_string(size));
  }
  res.set_header("Accept-Ranges", "bytes");
  res.set_header("Cache-Control", "public, max-age=3600");
  // The provider runs after the handler has returned, so it takes the lock
  // itself, and only while reading: a slow reader must not hold up the server.
  // The provider sees offsets within the part being sent; `first` places
  // them in the file. One blob handle serves the whole answer: reopening it
  // for every piece made SQLite walk the file's overflow pages from the start
  // each time, which slowed a large file to a few MB/s.
  auto blob = std::make_shared<OpenBlob>(&app.db, rowid);
  res.set_content_provider(
      length, type, [blob, first](std::size_t offset, std::size_t count, httplib::DataSink& sink) {
        std::string buf;
        for (std::size_t pos = first + offset, end = pos + count; pos < end;) {
          auto n = std::min<std::size_t>(1024 * 1024, end - pos);
          buf.resize(n);
          if (!blob->read(buf.data(), n, pos)) return false;
          if (!sink.write(buf.data(), n)) return false;
          pos += n;
        }
        return true;
      });
}

void answer_work_pdf(App& app, const httplib::Request& req, httplib::Response& res) {
  auto id = resolve_work(app.db, req.matches[1].str());
  if (!id) throw HttpError{404, "Work not found"};
  std::optional<std::int64_t> volume;
  if (auto v = query(req, "volume", 20); v && !v->empty()) {
    volume = parse_int(*v);
    if (!volume || *volume < 1) throw HttpError{400, "Parameter 'volume' must be a volume number"};
  }
  auto st = app.db.prepare(volume ? "SELECT storage_key FROM volumes WHERE work_id = ?1 AND"
                                    " volume_number = ?2 AND storage_key IS NOT NULL"
                                  : "SELECT storage_key FROM volumes WHERE work_id = ?1 AND"
                                    " storage_key IS NOT NULL ORDER BY volume_number LIMIT 1");
  st.bind(1, *id);
  if (volume) st.bind(2, *volume);
  if (!st.step()) throw HttpError{404, volume ? "Volume not found" : "This work has no file"};
  auto key = st.text(0);
  send_json(res, {{"url", file_url(app.base_url, key)},
                  {"proxy_url", "/api/pdf?key=" + url_encode_component(key)},
                  {"b2_key", key}});
}

void answer_cover(App& app, const httplib::Request& req, httplib::Response& res) {
  auto id = resolve_work(app.db, req.matches[1].str());
  if (!id) throw HttpError{404, "Work not found"};
  auto st = app.db.prepare("SELECT cover_key FROM works WHERE work_id = ?1");
  st.bind(1, *id);
  if (!st.step() || st.is_null(0)) throw HttpError{404, "This work has no cover"};
  serve_file(app, st.text(0), req, res);
}

}  // namespace

void register_file_routes(App& app) {
  // The path arrives percent-decoded, so "/cdn/<encoded key>" gives the key itself.
  add_route(app, Method::Get, R"(/cdn/(.+))",
            [&app](auto& req, auto& res) { serve_file(app, req.matches[1].str(), req, res); });
  add_route(app, Method::Get, "/api/pdf", [&app](auto& req, auto& res) {
    auto key = query(req, "key", 600);
    if (!key || key->empty()) throw HttpError{400, "Parameter 'key' is required"};
    serve_file(app, *key, req, res);
  });
  add_route(app, Method::Get, R"(/api/works/([^/]+)/pdf)",
            [&app](auto& req, auto& res) { answer_work_pdf(app, req, res); });
  add_route(app, Method::Get, R"(/api/works/([^/]+)/cover)",
            [&app](auto& req, auto& res) { answer_cover(app, req, res); });
}

}  // namespace safhar
