// The embedded pages, served to the web views under the application's own scheme.

#include "bridge/navigation.hpp"
#include "shell/gtk/gtk_shell.hpp"

namespace vidlark::shell::gtk {

void Shell::serve_asset(WebKitURISchemeRequest* request, gpointer self) {
  const auto& assets = static_cast<Shell*>(self)->options_.assets;
  const std::string path =
      take_string(g_uri_unescape_string(webkit_uri_scheme_request_get_path(request), nullptr));
  const bridge::Asset* asset = bridge::resolve_asset(assets, path.empty() ? "/" : path);
  if (!asset) {
    GError* error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page asset at %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The table is static data, so the stream can read it in place.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(asset->data, static_cast<gssize>(asset->size), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->size));
  const std::string content_type(bridge::content_type_for(asset->path));
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  // Also as a header, so that scripts reading the response see it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void Shell::register_scheme() {
  const std::string scheme(bridge::kAppScheme);
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), &Shell::serve_asset, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace vidlark::shell::gtk
