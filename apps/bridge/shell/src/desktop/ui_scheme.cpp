/*
 * Answers the web views' requests for the UI scheme from files in one directory.
 * register_ui_scheme hands WebKit a heap copy of the directory path with serve as the callback;
 * each request then goes through path resolution, a read of the whole file and a response with
 * status, content type and security policy. A failure in either of the first two steps ends the
 * request through fail, before any response is built.
 */
#include "desktop/ui_scheme.hpp"

#include <libsoup/soup.h>

#include "core/files.hpp"
#include "desktop/assets.hpp"

namespace plivon::desktop {

namespace {

// Every failure is reported as NOT_FOUND, so only the message tells a rejected path from an
// unreadable file. Finishing the request does not take over the error, hence the free here.
void fail(WebKitURISchemeRequest* request, const std::string& message) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& root = *static_cast<const std::filesystem::path*>(data);
    auto file = asset_path(root, webkit_uri_scheme_request_get_path(request));
    if (!file) return fail(request, file.error());
    auto bytes = read_file(*file);
    if (!bytes) return fail(request, file->string() + ": " + bytes.error());

    auto* owned = new std::string(std::move(bytes).value());
    // The bytes are not copied again: the GBytes points into the heap string and deletes it when
    // its last reference goes, which may be after this function has returned.
    GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer s) { delete static_cast<std::string*>(s); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, std::string(mime_type(*file)).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
    // The response takes ownership of the headers, so they are missing from the releases below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

}  // namespace

void register_ui_scheme(WebKitWebContext* context, const std::filesystem::path& ui_dir) {
    // The scheme outlives this call, so the callback gets its own copy of the path, deleted by the
    // destroy function.
    webkit_web_context_register_uri_scheme(
        context, kUiScheme, serve, new std::filesystem::path(ui_dir),
        [](gpointer p) { delete static_cast<std::filesystem::path*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure, so module scripts and the page's APIs behave as on https; CORS-enabled, so the
    // module loader may fetch the scripts Vite marks crossorigin.
    webkit_security_manager_register_uri_scheme_as_secure(security, kUiScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kUiScheme);
}

}  // namespace plivon::desktop
