// The nine book-store commands: argument decoding and answers around
// BookStore. The four quick ones run on the UI thread; piece writes, range
// reads and the rest run on the background pool so a long one never stalls
// the window.
#include <memory>

#include "book_download.h"
#include "book_store.h"
#include "bridge.h"
#include "command_args.h"

namespace safhar {

namespace {

// HTTP header values the store accepts: visible ASCII, space and tab.
std::optional<std::string> usable_header(const IpcRequest& request, const char* name) {
  auto value = request.header(name);
  if (!value) return std::nullopt;
  // Reading bytes as unsigned keeps those from 0x80 up above the range, so non-ASCII text is
  // rejected.
  for (unsigned char c : *value)
    if (!(c == '\t' || (c >= 0x20 && c < 0x7f))) return std::nullopt;
  return value;
}

// Gives nullopt for a missing, negative, fractional or non-numeric value, so callers cannot tell
// these apart.
std::optional<std::uint64_t> u64_arg(const nlohmann::json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  // Page numbers arrive as JSON doubles once they pass 2^53 or carry ".0".
  if (it->is_number_float()) {
    const double d = it->get<double>();
    // The range test must come before the cast, because converting a double outside the 64-bit
    // range is undefined. 3.0 passes; 3.5 casts to 3, no longer compares equal and is refused.
    if (d >= 0 && d < 18446744073709551616.0 && d == static_cast<double>(static_cast<std::uint64_t>(d)))
      return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

// Store failures become status 500 with the store's own text, including a rejected book id.
template <class T>
IpcResponse answer(const Result<T>& result) {
  if (!result) return IpcResponse::error(500, result.error());
  return IpcResponse::json(*result);
}

// Takes the result by value so that a whole book can be moved into the response instead of copied.
IpcResponse answer_bytes(Result<std::string> result) {
  if (!result) return IpcResponse::error(500, result.error());
  return IpcResponse::bytes(std::move(result.value()));
}

using IdAction = std::function<IpcResponse(const std::string& id)>;

// Wraps an action that needs just the book id. The id is checked here to be a string; its
// characters are checked later by the store.
CommandHandler with_id(IdAction action) {
  return [action = std::move(action)](const IpcRequest&, const nlohmann::json& args) {
    auto id = string_arg(args, "id");
    if (!id) return IpcResponse::error(400, "invalid args: id must be a string");
    return action(*id);
  };
}

}  // namespace

void register_book_commands(Bridge& bridge) {
  HostContext& context = bridge.context();
  // The handlers share one store and keep it alive. The resolver reads the context at the time of
  // each call, so the context must outlive the handlers, and an unset data directory fails the
  // command instead of the registration.
  auto store = std::make_shared<BookStore>([&context]() {
    using R = Result<std::filesystem::path>;
    if (context.app_data_dir.empty()) return R::fail(context.app_data_error);
    return R::ok(context.app_data_dir);
  });
  const auto ui = CommandThread::UserInterface;
  const auto bg = CommandThread::Background;

  bridge.add("cmd.book_list", ui, [store](const IpcRequest&, const nlohmann::json&) { return answer(store->list()); });
  bridge.add("cmd.book_delete", ui, with_id([store](const std::string& id) { return answer(store->remove(id)); }));
  bridge.add("cmd.book_exists", ui, with_id([store](const std::string& id) { return answer(store->exists(id)); }));
  bridge.add("cmd.book_read", ui, with_id([store](const std::string& id) { return answer_bytes(store->read(id)); }));

  bridge.add("cmd.book_write_part", bg, [store](const IpcRequest& request, const nlohmann::json&) {
    // The body holds the raw piece, so the id and offset travel as headers. A header with unusable
    // characters is answered as missing.
    auto id = usable_header(request, "x-book-id");
    if (!id) return IpcResponse::error(400, "missing x-book-id header");
    auto offset_text = usable_header(request, "x-book-offset");
    if (!offset_text) return IpcResponse::error(400, "missing x-book-offset header");
    auto offset = parse_book_offset(*offset_text);
    if (!offset) return IpcResponse::error(400, "x-book-offset is not a number");
    if (!request.binary) return IpcResponse::error(400, "expected raw bytes");
    return answer(store->write_part(*id, *offset, request.body));
  });

  bridge.add("cmd.book_read_range", bg, [store](const IpcRequest&, const nlohmann::json& args) {
    auto id = string_arg(args, "id");
    if (!id) return IpcResponse::error(400, "invalid args: id must be a string");
    auto start = u64_arg(args, "start");
    auto end = u64_arg(args, "end");
    // Tested as optionals, so a start or end of 0 is accepted.
    if (!start || !end) return IpcResponse::error(400, "invalid args: start and end must be unsigned integers");
    return answer_bytes(store->read_range(*id, *start, *end));
  });

  bridge.add("cmd.book_size", bg, with_id([store](const std::string& id) {
    auto size = store->size(id);
    if (!size) return IpcResponse::error(500, size.error());
    // The result wraps an optional: a failed lookup was answered above, an absent book gives null,
    // and an empty file gives 0.
    return IpcResponse::json(*size ? nlohmann::json(**size) : nlohmann::json(nullptr));
  }));
  bridge.add("cmd.book_commit_part", bg,
             with_id([store](const std::string& id) { return answer(store->commit_part(id)); }));
  bridge.add("cmd.book_discard_part", bg,
             with_id([store](const std::string& id) { return answer(store->discard_part(id)); }));

  // The host fetches a book itself (library server or CDN only) and streams it
  // into the store; progress travels as "book-download-progress" events.
  auto downloads = std::make_shared<BookDownloads>(
      store, std::vector<std::string>{context.config.server_origin, context.config.cdn_origin});
  bridge.add("cmd.book_download", bg, [downloads, &bridge](const IpcRequest&, const nlohmann::json& args) {
    auto id = string_arg(args, "id");
    auto url = string_arg(args, "url");
    if (!id || !url) return IpcResponse::error(400, "invalid args: id and url must be strings");
    // The download repeats this check and the next one, but its failures are answered as 502;
    // checking first gives the page 400 for a bad id and 403 for a refused address.
    if (auto bad = book_id_error(*id)) return IpcResponse::error(400, *bad);
    if (auto refused = downloads->refusal(*url)) return IpcResponse::error(403, *refused);
    constexpr std::uint64_t kProgressStep = 1u << 20;
    std::uint64_t reported = 0;
    auto saved = downloads->download(*id, *url, [&](std::uint64_t received, std::uint64_t total) {
      // Reports the start, the end when the length is known, and otherwise steps of at least 1
      // MiB. After a report at 1048576, 1900000 is held back (851424 further) and 2100000 is sent
      // (1051424 further). Without a stated length the last bytes may go unreported, but the
      // answer carries the saved size.
      if (received != 0 && received != total && received - reported < kProgressStep) return;
      reported = received;
      bridge.services().emit_event("book-download-progress", {{"id", *id}, {"received", received}, {"total", total}});
    });
    // The text is compared exactly, so "cancelled" here and in BookDownloads::download must change
    // together.
    if (!saved) return IpcResponse::error(saved.error() == "cancelled" ? 409 : 502, saved.error());
    return IpcResponse::json(*saved);
  });
  // Runs on the user-interface thread, so it need not wait for a place in the pool that the
  // download itself occupies. It answers whether a running download was found.
  bridge.add("cmd.book_download_cancel", ui,
             with_id([downloads](const std::string& id) { return IpcResponse::json(downloads->cancel(id)); }));
}

}  // namespace safhar
