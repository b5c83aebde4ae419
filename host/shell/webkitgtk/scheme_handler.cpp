#include "scheme_handler.h"

#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <string>

#include "page_serving.h"

namespace safhar::gtk {

// The command channel's state: shared by every request of the private scheme.
struct PrivateScheme {
  HostContext* context;
  Bridge* bridge;
  WebKitWebView** main_view;
  GThreadPool* pool;
  bool accepting = true;      // false once the window is closing
  int on_pool = 0;            // calls handed to the pool and not yet answered (main thread only)
};

namespace {

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string body,
            const std::string& csp = {}) {
  gsize length = body.size();
  // The answer's bytes move into the stream; a book read is never copied.
  auto* heap = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(heap->data(), length, [](gpointer p) { delete static_cast<std::string*>(p); }, heap);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  if (!csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  // set_http_headers replaces every header, so the content type is set after it.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_ipc(WebKitURISchemeRequest* request, IpcResponse answer) {
  finish(request, answer.status, answer.content_type, std::move(answer.body));
}

IpcResponse channel_closed() { return IpcResponse::error(503, "the application is closing"); }

// A command call travelling to the background pool and back.
struct PendingCall {
  PrivateScheme* state;
  WebKitURISchemeRequest* request;
  IpcRequest ipc;
  PreparedCall call;
  IpcResponse answer;
};

void run_on_pool(gpointer data, gpointer) {
  auto* pending = static_cast<PendingCall*>(data);
  pending->answer = pending->call.run(pending->ipc);
  // WebKit objects belong to the main thread: finish the request there.
  g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer p) -> gboolean {
    std::unique_ptr<PendingCall> done(static_cast<PendingCall*>(p));
    finish_ipc(done->request, std::move(done->answer));
    g_object_unref(done->request);
    --done->state->on_pool;
    return G_SOURCE_REMOVE;
  }, pending, nullptr);
}

void dispatch_ipc(PrivateScheme* state, WebKitURISchemeRequest* request, IpcRequest ipc) {
  if (!state->accepting) return finish_ipc(request, channel_closed());
  auto prepared = state->bridge->prepare(ipc);
  if (auto* refused = std::get_if<IpcResponse>(&prepared)) return finish_ipc(request, std::move(*refused));
  PreparedCall call = std::get<PreparedCall>(prepared);
  if (call.thread == CommandThread::UserInterface) return finish_ipc(request, call.run(ipc));
  auto* pending = new PendingCall{state, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), std::move(ipc), call, {}};
  ++state->on_pool;
  g_thread_pool_push(state->pool, pending, nullptr);
}

// Header values reach the core decoded once, as the browser mode's HTTP
// library hands them over, so both front ends agree on every value.
IpcRequest ipc_request_from(WebKitURISchemeRequest* request, const std::string& name) {
  IpcRequest ipc;
  ipc.name = name;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    const char *key, *value;
    soup_message_headers_iter_init(&iter, headers);
    while (soup_message_headers_iter_next(&iter, &key, &value)) {
      std::string lower = key;
      for (auto& c : lower) c = static_cast<char>(g_ascii_tolower(c));
      ipc.headers[lower] = decode_header_value(value);
    }
  }
  ipc.binary = ipc.header("content-type").value_or("").rfind("application/octet-stream", 0) == 0;
  return ipc;
}

// Reads the request body without blocking the main thread (an 8 MiB piece
// read synchronously stalls the window for ~100 ms), and never past the
// limit: a body without an announced length is read piece by piece and
// refused as soon as it grows too long.
struct BodyRead {
  PrivateScheme* state;
  WebKitURISchemeRequest* request;
  IpcRequest ipc;
  GInputStream* body;
  ~BodyRead() {
    g_object_unref(body);
    g_object_unref(request);
  }
};

constexpr gsize kBodyReadPiece = 1u << 20;

std::optional<std::size_t> announced_length(const IpcRequest& ipc) {
  auto value = ipc.header("content-length");
  if (!value || value->empty() || value->size() > 12) return std::nullopt;
  std::size_t n = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

IpcResponse body_too_large() { return IpcResponse::error(413, "request body too large"); }

IpcResponse unreadable_body(GError* error, const char* fallback) {
  IpcResponse r = IpcResponse::error(400, std::string("could not read the request body: ") + (error ? error->message : fallback));
  if (error) g_error_free(error);
  return r;
}

void read_announced_body(std::unique_ptr<BodyRead> read, std::size_t length) {
  // The announced length lets the body land in its final buffer in a few
  // large reads, with no copy.
  read->ipc.body.resize(length);
  char* buffer = read->ipc.body.data();
  g_input_stream_read_all_async(
      read->body, buffer, length, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<BodyRead> done(static_cast<BodyRead*>(data));
        GError* error = nullptr;
        gsize got = 0;
        gboolean ok = g_input_stream_read_all_finish(G_INPUT_STREAM(source), result, &got, &error);
        if (!ok || got != done->ipc.body.size())
          return finish_ipc(done->request, unreadable_body(error, "shorter than announced"));
        dispatch_ipc(done->state, done->request, std::move(done->ipc));
      },
      read.release());
}

void read_unannounced_body(std::unique_ptr<BodyRead> read) {
  g_input_stream_read_bytes_async(
      read->body, kBodyReadPiece, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<BodyRead> done(static_cast<BodyRead*>(data));
        GError* error = nullptr;
        GBytes* piece = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
        if (!piece) return finish_ipc(done->request, unreadable_body(error, "read failed"));
        gsize size = 0;
        const char* bytes = static_cast<const char*>(g_bytes_get_data(piece, &size));
        if (size == 0) {
          g_bytes_unref(piece);
          return dispatch_ipc(done->state, done->request, std::move(done->ipc));
        }
        if (done->ipc.body.size() + size > kMaxCommandBody) {
          g_bytes_unref(piece);
          g_input_stream_close(done->body, nullptr, nullptr);
          return finish_ipc(done->request, body_too_large());
        }
        done->ipc.body.append(bytes, size);
        g_bytes_unref(piece);
        read_unannounced_body(std::move(done));
      },
      read.release());
}

void handle_ipc(PrivateScheme* state, WebKitURISchemeRequest* request, const std::string& name) {
  if (!state->accepting) return finish_ipc(request, channel_closed());
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0)
    return finish_ipc(request, IpcResponse::error(405, "the command channel takes POST requests"));
  // Only the application's own web view, showing the application's own page, may call.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page_uri = view ? webkit_web_view_get_uri(view) : nullptr;
  const std::string origin = state->context->config.private_origin() + "/";
  if (!view || view != *state->main_view || !page_uri || std::string(page_uri).rfind(origin, 0) != 0)
    return finish_ipc(request, IpcResponse::error(403, "the command channel answers only this application's pages"));

  IpcRequest ipc = ipc_request_from(request, name);
  // Key, permission and handler are checked before a byte of the body is read.
  if (auto refused = state->bridge->refuse(ipc)) return finish_ipc(request, std::move(*refused));
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) return dispatch_ipc(state, request, std::move(ipc));
  auto length = announced_length(ipc);
  if (length && *length > kMaxCommandBody) {
    g_object_unref(body);
    return finish_ipc(request, body_too_large());
  }
  std::unique_ptr<BodyRead> read(new BodyRead{state, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), std::move(ipc), body});
  if (length) return read_announced_body(std::move(read), *length);
  read_unannounced_body(std::move(read));
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<PrivateScheme*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  if (!parsed || g_strcmp0(g_uri_get_host(parsed), state->context->config.private_host.c_str()) != 0) {
    if (parsed) g_uri_unref(parsed);
    return finish(request, 404, "text/plain; charset=utf-8", "unknown host");
  }
  std::string path = g_uri_get_path(parsed);
  g_uri_unref(parsed);
  if (path.rfind("/__ipc/", 0) == 0) {
    auto name = percent_decode_path(path.substr(7));
    return handle_ipc(state, request, name.value_or(""));
  }
  PageResponse page = serve_page_request(*state->context, path, state->context->config.private_origin());
  finish(request, page.status, page.content_type, std::move(page.body), page.content_security_policy);
}

}  // namespace

PrivateScheme* register_private_scheme(WebKitWebContext* web_context, HostContext& context, Bridge& bridge,
                                      WebKitWebView** main_view) {
  auto* state = new PrivateScheme{&context, &bridge, main_view,
                                  g_thread_pool_new(run_on_pool, nullptr, 4, FALSE, nullptr)};
  const char* scheme = context.config.private_scheme.c_str();
  webkit_web_context_register_uri_scheme(web_context, scheme, on_request, state, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  return state;
}

void close_command_channel(PrivateScheme* scheme) {
  if (!scheme || !scheme->accepting) return;
  scheme->accepting = false;
  // Waits for every call already on the pool; their answers are queued on
  // the main loop, which runs until each has been delivered.
  g_thread_pool_free(scheme->pool, FALSE, TRUE);
  scheme->pool = nullptr;
  while (scheme->on_pool > 0) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace safhar::gtk
