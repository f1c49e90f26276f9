#include "foundation/fdURL.h"

#include "foundation/fdString.h"

#include <glib.h>

#include <atomic>
#include <cstring>
#include <vector>

struct fdURL {
    mutable std::atomic<int> refs{1};
    fdStringRef text;
};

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

fdURLRef fdURLCreateWithString(fdStringRef text) {
    if (!text) return nullptr;
    const long length = fdStringGetLength(text);
    long size = 0;
    fdStringGetBytes(text, 0, length, fdEncodingUTF8, 0, nullptr, 0, &size);
    std::vector<unsigned char> bytes(static_cast<size_t>(size) + 1, 0);
    // A lone surrogate has no UTF-8 form: such a text is no URL.
    if (fdStringGetBytes(text, 0, length, fdEncodingUTF8, 0, bytes.data(), size, nullptr) != length)
        return nullptr;
    const char* utf8 = reinterpret_cast<const char*>(bytes.data());
    // A zero character would cut the text short of what was asked for.
    if (static_cast<long>(std::strlen(utf8)) != size || fdURLSplit(utf8, nullptr) != 0) return nullptr;
    return new fdURL{{1}, fdRetain(text)};
}

fdStringRef fdURLGetString(fdURLRef url) {
    return url ? url->text : nullptr;
}

fdURLRef fdURLRetain(fdURLRef url) {
    if (url) url->refs.fetch_add(1, std::memory_order_relaxed);
    return url;
}

void fdURLRelease(fdURLRef url) {
    if (!url || url->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    fdRelease(url->text);
    delete url;
}
