#include "fdCollate.h"

#include <glib.h>

#include <algorithm>
#include <vector>

namespace {

// Full-width and half-width forms, and the ideographic space, fold to their
// ordinary forms; their compatibility decomposition is exactly that mapping.
bool IsWidthVariant(gunichar c) {
    return c == 0x3000 || (c >= 0xFF01 && c <= 0xFFEE);
}

void AppendFolded(gunichar c, bool caseless, std::vector<gunichar>& out) {
    if (!caseless) {
        out.push_back(c);
        return;
    }
    if (c < 0x80) {
        out.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return;
    }
    if (c >= 0xD800 && c <= 0xDFFF) { // a lone surrogate has no case
        out.push_back(c);
        return;
    }
    gchar buf[8];
    int n = g_unichar_to_utf8(c, buf);
    gchar* folded = g_utf8_casefold(buf, n);
    for (const gchar* p = folded; *p; p = g_utf8_next_char(p))
        out.push_back(g_utf8_get_char(p));
    g_free(folded);
}

std::vector<gunichar> Key(const uint16_t* u, long count, unsigned options) {
    const bool caseless = options & fdCollateCaseInsensitive;
    const bool noMarks = options & fdCollateDiacriticInsensitive;
    const bool decompose = noMarks || (options & fdCollateComposeInsensitive) || caseless;

    std::vector<gunichar> folded;
    folded.reserve(size_t(count));
    for (long i = 0; i < count;) {
        gunichar c = u[i++];
        if (c >= 0xD800 && c <= 0xDBFF && i < count && u[i] >= 0xDC00 && u[i] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i++] - 0xDC00);
        if ((options & fdCollateWidthInsensitive) && IsWidthVariant(c)) {
            gunichar d[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
            gsize n = g_unichar_fully_decompose(c, TRUE, d, G_N_ELEMENTS(d));
            for (gsize k = 0; k < n; ++k)
                AppendFolded(d[k], caseless, folded);
        } else {
            AppendFolded(c, caseless, folded);
        }
    }
    if (!decompose) return folded;

    // Canonical decomposition and ordering, so composed and decomposed forms meet.
    std::vector<gunichar> key;
    key.reserve(folded.size());
    for (gunichar c : folded) {
        gunichar d[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
        gsize n = g_unichar_fully_decompose(c, FALSE, d, G_N_ELEMENTS(d));
        key.insert(key.end(), d, d + n);
    }
    for (size_t i = 0; i < key.size();) {
        if (g_unichar_combining_class(key[i]) == 0) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < key.size() && g_unichar_combining_class(key[j]) != 0)
            ++j;
        std::stable_sort(key.begin() + long(i), key.begin() + long(j), [](gunichar a, gunichar b) {
            return g_unichar_combining_class(a) < g_unichar_combining_class(b);
        });
        i = j;
    }
    if (noMarks) {
        std::erase_if(key, [](gunichar c) {
            GUnicodeType t = g_unichar_type(c);
            return t == G_UNICODE_NON_SPACING_MARK || t == G_UNICODE_ENCLOSING_MARK;
        });
    }
    return key;
}

} // namespace

int fdCollateCompare(const uint16_t* a, long aCount, const uint16_t* b, long bCount, unsigned options) {
    if (!a || aCount < 0) aCount = 0;
    if (!b || bCount < 0) bCount = 0;
    std::vector<gunichar> ka = Key(a, aCount, options);
    std::vector<gunichar> kb = Key(b, bCount, options);
    if (ka == kb) return 0;
    return std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end()) ? -1 : 1;
}
