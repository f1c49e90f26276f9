#include "foundation/fdURL.h"

#include <glib.h>

namespace {

std::optional<std::string> take(gchar* s) {
    if (!s) return std::nullopt;
    std::string v(s);
    g_free(s);
    return v;
}

} // namespace

int fdURLSplit(const char* text, fdURLParts* out) {
    if (!text) return -1;
    // GLib would quietly escape blanks; a URL holding one is not a URL.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p <= 0x20 || *p == 0x7F) return -1;
    gchar *scheme = nullptr, *user = nullptr, *password = nullptr, *host = nullptr, *path = nullptr,
          *query = nullptr, *fragment = nullptr;
    gint port = -1;
    unsigned flags = G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY |
                     G_URI_FLAGS_ENCODED_FRAGMENT;
    if (!g_uri_split_with_user(text, GUriFlags(flags), &scheme, &user, &password, nullptr, &host, &port,
                               &path, &query, &fragment, nullptr))
        return -1;
    fdURLParts parts;
    parts.scheme = take(scheme);
    parts.user = take(user);
    parts.password = take(password);
    parts.host = take(host);
    parts.port = port >= 0 ? port : -1;
    if (path) parts.path = path;
    g_free(path);
    parts.query = take(query);
    parts.fragment = take(fragment);
    if (out) *out = std::move(parts);
    return 0;
}
