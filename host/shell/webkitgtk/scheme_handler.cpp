#include "scheme_handler.h"

#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <string>

#include "page_serving.h"

namespace safhar::gtk {

namespace {

struct SchemeState {
  HostContext* context;
  Bridge* bridge;
  WebKitWebView** main_view;
  GThreadPool* pool;
};

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string body,
            const std::string& csp = {}) {
  gsize length = body.size();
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

void finish_ipc(WebKitURISchemeRequest* request, const IpcResponse& answer) {
  finish(request, answer.status, answer.content_type, answer.body);
}

// A command call travelling to the background pool and back.
struct PendingCall {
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
    finish_ipc(done->request, done->answer);
    g_object_unref(done->request);
    return G_SOURCE_REMOVE;
  }, pending, nullptr);
}

void dispatch_ipc(SchemeState* state, WebKitURISchemeRequest* request, IpcRequest ipc) {
  auto prepared = state->bridge->prepare(ipc);
  if (auto* refused = std::get_if<IpcResponse>(&prepared)) return finish_ipc(request, *refused);
  PreparedCall call = std::get<PreparedCall>(prepared);
  if (call.thread == CommandThread::UserInterface) return finish_ipc(request, call.run(ipc));
  auto* pending = new PendingCall{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), std::move(ipc), call, {}};
  g_thread_pool_push(state->pool, pending, nullptr);
}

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
      ipc.headers[lower] = value;
    }
  }
  ipc.binary = ipc.header("content-type").value_or("").rfind("application/octet-stream", 0) == 0;
  return ipc;
}

// Reads the request body without blocking the main thread (an 8 MiB piece
// read synchronously stalls the window for ~100 ms).
struct BodyRead {
  SchemeState* state;
  WebKitURISchemeRequest* request;
  IpcRequest ipc;
  GInputStream* body;
  GOutputStream* sink;  // only when the length is not announced
};

constexpr std::size_t kMaxBody = 64u * 1024 * 1024;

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

void finish_body_read(std::unique_ptr<BodyRead> done) {
  dispatch_ipc(done->state, done->request, std::move(done->ipc));
}

void handle_ipc(SchemeState* state, WebKitURISchemeRequest* request, const std::string& name) {
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0)
    return finish_ipc(request, IpcResponse::error(405, "the command channel takes POST requests"));
  // Only the application's own web view, showing the application's own page, may call.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page_uri = view ? webkit_web_view_get_uri(view) : nullptr;
  const std::string origin = state->context->config.private_origin() + "/";
  if (!view || view != *state->main_view || !page_uri || std::string(page_uri).rfind(origin, 0) != 0)
    return finish_ipc(request, IpcResponse::error(403, "the command channel answers only this application's pages"));

  IpcRequest ipc = ipc_request_from(request, name);
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) return dispatch_ipc(state, request, std::move(ipc));
  auto length = announced_length(ipc);
  if (length && *length > kMaxBody) {
    g_object_unref(body);
    return finish_ipc(request, IpcResponse::error(413, "request body too large"));
  }
  auto* read = new BodyRead{state, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), std::move(ipc), body, nullptr};
  if (length) {
    // The announced length lets the body land in its final buffer in a few
    // large reads, with no copy (a splice moves it 8 KiB at a time through
    // the main loop).
    read->ipc.body.resize(*length);
    g_input_stream_read_all_async(
        body, read->ipc.body.data(), *length, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<BodyRead> done(static_cast<BodyRead*>(data));
          GError* error = nullptr;
          gsize got = 0;
          gboolean ok = g_input_stream_read_all_finish(G_INPUT_STREAM(source), result, &got, &error);
          g_object_unref(done->body);
          WebKitURISchemeRequest* request = done->request;
          if (!ok || got != done->ipc.body.size()) {
            finish_ipc(request, IpcResponse::error(400, std::string("could not read the request body: ") +
                                                            (error ? error->message : "shorter than announced")));
            if (error) g_error_free(error);
          } else {
            finish_body_read(std::move(done));
          }
          g_object_unref(request);
        },
        read);
    return;
  }
  read->sink = g_memory_output_stream_new_resizable();
  g_output_stream_splice_async(
      read->sink, body, static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<BodyRead> done(static_cast<BodyRead*>(data));
        GError* error = nullptr;
        gssize n = g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error);
        g_object_unref(done->body);
        GOutputStream* sink = done->sink;
        WebKitURISchemeRequest* request = done->request;
        auto* mem = G_MEMORY_OUTPUT_STREAM(sink);
        if (n < 0 || g_memory_output_stream_get_data_size(mem) > kMaxBody) {
          finish_ipc(request, IpcResponse::error(400, std::string("could not read the request body: ") +
                                                          (error ? error->message : "too large")));
          if (error) g_error_free(error);
        } else {
          done->ipc.body.assign(static_cast<const char*>(g_memory_output_stream_get_data(mem)),
                                g_memory_output_stream_get_data_size(mem));
          finish_body_read(std::move(done));
        }
        g_object_unref(sink);
        g_object_unref(request);
      },
      read);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<SchemeState*>(data);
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

void register_private_scheme(WebKitWebContext* web_context, HostContext& context, Bridge& bridge,
                             WebKitWebView** main_view) {
  auto* state = new SchemeState{&context, &bridge, main_view,
                                g_thread_pool_new(run_on_pool, nullptr, 4, FALSE, nullptr)};
  const char* scheme = context.config.private_scheme.c_str();
  webkit_web_context_register_uri_scheme(web_context, scheme, on_request, state, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace safhar::gtk
