#include "CString.h"
#include "CUri.h"
#include "RObject.h"

#include "foundation/fdString.h"
#include "foundation/fdURL.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

using namespace Orvelle::Kiv;

namespace {

const char* const kNull = "<null>";

// Adopts a returned string and gives its text ("<null>" for none).
std::string Take(CString* s) {
    RObject<CString> held = s;
    return held != nullptr ? std::string(held->GetChars()) : std::string(kNull);
}

std::string Text(const RObject<CUri>& uri) {
    return uri != nullptr ? Take(uri->GetAbsoluteUri()) : kNull;
}

} // namespace

TEST(CUri, CreateWithUrlNormalisesEscapes) {
    struct Case {
        const char* input;
        const char* text; // null when creation must fail
    };
    const Case cases[] = {
        {"http://host/a b", "http://host/a%20b"},
        {"http://host/a%2Fb", "http://host/a/b"},
        {"http://host/a;b", "http://host/a%3Bb"},
        {"http://host/100%25", "http://host/100%25"},
        {"http://host/caf\xC3\xA9", "http://host/caf%C3%A9"},
        {"http://host/caf%c3%a9?q=\"x\"", "http://host/caf%C3%A9?q=%22x%22"},
        {"http://host/%zz", nullptr},
        {"http://host/100%", nullptr},
        {"http://host/a%0", nullptr},
        {"http://host/a%00b", nullptr},
        {"http://host:99999/", nullptr},
        {"http://host:8a/", nullptr},
        {"1http://host/", nullptr},
        {"://host/", nullptr},
        {"http://a@b@host/", nullptr},
        {"http://[::1/", nullptr},
        {"http://[::1]:8080/x", "http://[::1]:8080/x"},
        {"relative/path?x", "relative/path?x"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        RObject<CUri> uri = CUri::CreateWithUrl(c.input);
        EXPECT_EQ(c.text != nullptr ? std::string(c.text) : std::string(kNull), Text(uri));
    }
    EXPECT_EQ(nullptr, CUri::CreateWithUrl(static_cast<const char*>(nullptr)));
    RObject<CString> text = new CString("http://host/x y");
    RObject<CUri> fromString = CUri::CreateWithUrl(static_cast<const CString*>(text));
    EXPECT_EQ("http://host/x%20y", Text(fromString));
}

TEST(CUri, CreateWithEscapedUrlTakesTheTextAsItIs) {
    RObject<CUri> uri = CUri::CreateWithEscapedUrl("http://host/a%2Fb;c");
    EXPECT_EQ("http://host/a%2Fb;c", Text(uri));
    EXPECT_EQ(nullptr, CUri::CreateWithEscapedUrl("http://host/a b"));
    EXPECT_EQ(nullptr, CUri::CreateWithEscapedUrl("http://host/\xC3\xA9"));
    EXPECT_EQ(nullptr, CUri::CreateWithEscapedUrl(nullptr));
}

// A foundation URL is taken as it is written and stays the URI's after the
// caller let go of it.
TEST(CUri, WrapsAFoundationUrl) {
    fdStringRef text = fdStringCreateWithUTF8("http://u:p%40w@host:8080/a%20b/c.mov?x=1#f");
    fdURLRef url = fdURLCreateWithString(text);
    fdRelease(text);
    ASSERT_NE(url, nullptr);
    RObject<CUri> wrapped = CUri::CreateWithCFURL(url);
    RObject<CUri> constructed(new CUri(url));
    fdURLRelease(url);
    for (CUri* uri : {wrapped.ObjectPointer(), constructed.ObjectPointer()}) {
        ASSERT_TRUE(uri->HasUrl());
        EXPECT_EQ(Take(uri->GetAbsoluteUri()), "http://u:p%40w@host:8080/a%20b/c.mov?x=1#f");
        EXPECT_EQ(Take(uri->GetPassword()), "p@w");
        EXPECT_EQ(uri->GetPort(), 8080);
        EXPECT_EQ(Take(uri->GetPath()), "/a%20b/c.mov");
        EXPECT_EQ(Take(uri->GetPathExtension()), "mov");
        EXPECT_EQ(Take(uri->GetExtraInfo()), "?x=1#f");
    }

    RObject<CUri> none = CUri::CreateWithCFURL(nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->HasUrl());
    EXPECT_EQ(Text(none), kNull);
    EXPECT_EQ(none->GetPort(), 0);
}

TEST(CUri, PartsOfAFullUrl) {
    RObject<CUri> uri =
        CUri::CreateWithUrl("HTTP://us%65r:pa%3Ass@Example.com:8080/dir/file.tar.gz?a=1&b=2#frag");
    ASSERT_NE(nullptr, uri);
    EXPECT_EQ("HTTP", Take(uri->GetScheme()));
    EXPECT_EQ("user", Take(uri->GetUserName()));
    EXPECT_EQ("pa:ss", Take(uri->GetPassword()));
    EXPECT_EQ("Example.com", Take(uri->GetHost()));
    EXPECT_EQ(8080, uri->GetPort());
    EXPECT_EQ("/dir/file.tar.gz", Take(uri->GetPath()));
    EXPECT_EQ("file.tar.gz", Take(uri->GetLastPathComponent()));
    EXPECT_EQ("gz", Take(uri->GetPathExtension()));
    EXPECT_EQ("?a=1&b=2#frag", Take(uri->GetExtraInfo()));
    EXPECT_EQ("a=1&b=2", Take(uri->GetQuery()));
    EXPECT_EQ("frag", Take(uri->GetFragment()));
    EXPECT_EQ("/dir/file.tar.gz?a=1&b=2#frag", Take(uri->GetPathAndExtraInfo()));
    EXPECT_EQ("/dir/file.tar.gz", Take(uri->GetLocalPath()));
    EXPECT_TRUE(uri->IsScheme("http"));
    EXPECT_FALSE(uri->IsScheme("https"));
    EXPECT_FALSE(uri->IsFile());
    EXPECT_FALSE(uri->IsUnc());
    EXPECT_TRUE(uri->IsAbsoluteUri());
}

TEST(CUri, MissingPartsAreEmptyOrNull) {
    RObject<CUri> uri = CUri::CreateWithUrl("http://host");
    ASSERT_NE(nullptr, uri);
    EXPECT_EQ(0, uri->GetPort());
    EXPECT_EQ("", Take(uri->GetUserName()));
    EXPECT_EQ("", Take(uri->GetPassword()));
    EXPECT_EQ("", Take(uri->GetPath()));
    EXPECT_EQ("", Take(uri->GetLastPathComponent()));
    EXPECT_EQ(kNull, Take(uri->GetPathExtension()));
    EXPECT_EQ("", Take(uri->GetExtraInfo()));
    EXPECT_EQ("", Take(uri->GetQuery()));
    EXPECT_EQ("", Take(uri->GetFragment()));
    EXPECT_FALSE(uri->IsAbsoluteUri());

    RObject<CUri> relative = CUri::CreateWithUrl("just/a/path/");
    ASSERT_NE(nullptr, relative);
    EXPECT_EQ(kNull, Take(relative->GetScheme()));
    EXPECT_EQ("", Take(relative->GetHost()));
    EXPECT_EQ("path", Take(relative->GetLastPathComponent()));
    EXPECT_FALSE(relative->IsScheme("http"));

    RObject<CUri> hidden = CUri::CreateWithUrl("http://h/dir/.profile");
    EXPECT_EQ(kNull, Take(hidden->GetPathExtension()));
    RObject<CUri> fragmentOnly = CUri::CreateWithUrl("http://h/p#f");
    EXPECT_EQ("#f", Take(fragmentOnly->GetExtraInfo()));
    EXPECT_EQ("", Take(fragmentOnly->GetQuery()));
    EXPECT_EQ("f", Take(fragmentOnly->GetFragment()));
}

TEST(CUri, HostIsTrimmedOfWhiteSpace) {
    RObject<CUri> uri = CUri::CreateWithUrl("http://%20host%20/x");
    ASSERT_NE(nullptr, uri);
    EXPECT_EQ("host", Take(uri->GetHost()));
}

TEST(CUri, RelativeUrlsResolveAgainstTheBase) {
    RObject<CUri> base = CUri::CreateWithUrl("http://a/b/c/d;p?q");
    ASSERT_NE(nullptr, base);
    struct Case {
        const char* reference;
        const char* text;
    };
    // The base's ';' was escaped when it was normalised.
    const Case cases[] = {
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d%3Bp?y"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {"#s", "http://a/b/c/d%3Bp?q#s"},
        {"", "http://a/b/c/d%3Bp?q"},
        {"..", "http://a/b/"},
        {"../..", "http://a/"},
        {"../../../g", "http://a/g"},
        {"a b", "http://a/b/c/a%20b"},
        {"https://other/x", "https://other/x"},
        {"%zz", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        RObject<CUri> uri = CUri::CreateWithRelativeUrl(base, c.reference);
        EXPECT_EQ(c.text != nullptr ? std::string(c.text) : std::string(kNull), Text(uri));
    }
    RObject<CUri> noBase = CUri::CreateWithRelativeUrl(nullptr, "http://h/a b");
    EXPECT_EQ("http://h/a%20b", Text(noBase));
}

TEST(CUri, LocalPathsBecomeFileUrls) {
    RObject<CUri> uri = CUri::CreateWithLocalPath("/tmp/a b/c#d?.mov");
    ASSERT_NE(nullptr, uri);
    EXPECT_EQ("file:///tmp/a%20b/c%23d%3F.mov", Text(uri));
    EXPECT_TRUE(uri->IsFile());
    EXPECT_EQ("/tmp/a b/c#d?.mov", Take(uri->GetLocalPath()));
    EXPECT_EQ("mov", Take(uri->GetPathExtension()));
    EXPECT_EQ("", Take(uri->GetHost()));

    char folder[4096];
    ASSERT_NE(nullptr, getcwd(folder, sizeof folder));
    RObject<CUri> relative = CUri::CreateWithLocalPath("x.txt");
    ASSERT_NE(nullptr, relative);
    std::string expected = std::string(folder) + (std::string(folder) == "/" ? "" : "/") + "x.txt";
    EXPECT_EQ(expected, Take(relative->GetLocalPath()));

    RObject<CUri> none = CUri::CreateWithLocalPath(nullptr);
    ASSERT_NE(nullptr, none);
    EXPECT_FALSE(none->HasUrl());
    EXPECT_EQ(kNull, Take(none->GetAbsoluteUri()));
    EXPECT_EQ(kNull, Take(none->GetScheme()));
    EXPECT_EQ("", Take(none->GetPath()));
    EXPECT_FALSE(none->IsAbsoluteUri());
}

TEST(CUri, CreateWithFormat) {
    RObject<CUri> uri = CUri::CreateWithFormat("rtsp://%s:%d/%s", "cam", 554, "live stream");
    EXPECT_EQ("rtsp://cam:554/live%20stream", Text(uri));
}

TEST(CUri, StaticTests) {
    EXPECT_FALSE(CUri::IsAbsoluteUri("http://host"));
    EXPECT_TRUE(CUri::IsAbsoluteUri("http://host/"));
    EXPECT_FALSE(CUri::IsAbsoluteUri("file:///tmp/x"));
    EXPECT_FALSE(CUri::IsAbsoluteUri("http://host/%zz"));
    EXPECT_FALSE(CUri::IsAbsoluteUri(nullptr));

    EXPECT_TRUE(CUri::IsScheme("HTTP://x", "http"));
    EXPECT_FALSE(CUri::IsScheme("http//x", "http"));
    EXPECT_FALSE(CUri::IsScheme("http", "http"));
    EXPECT_TRUE(CUri::IsScheme(":x", ""));
    EXPECT_FALSE(CUri::IsScheme(nullptr, "http"));
    EXPECT_FALSE(CUri::IsScheme("http:", nullptr));

    EXPECT_TRUE(CUri::IsReserved(' '));
    EXPECT_TRUE(CUri::IsReserved('\x7F'));
    EXPECT_TRUE(CUri::IsReserved('\xC3'));
    for (char c : std::string(";/?:@&=+$,^`{}|[]\"<>\\"))
        EXPECT_TRUE(CUri::IsReserved(c)) << c;
    for (char c : std::string("aZ09-._~!*'()"))
        EXPECT_FALSE(CUri::IsReserved(c)) << c;

    EXPECT_EQ('0', CUri::ToHexDigit(0));
    EXPECT_EQ('F', CUri::ToHexDigit(15));
    EXPECT_EQ(0, CUri::ToHexDigit(16));
    EXPECT_EQ(0, CUri::ToHexDigit(-1));
    EXPECT_TRUE(CUri::IsHexDigit('f'));
    EXPECT_FALSE(CUri::IsHexDigit('g'));
    EXPECT_EQ(11, CUri::FromHexDigit('b'));
    EXPECT_EQ(11, CUri::FromHexDigit('B'));
    EXPECT_EQ(-1, CUri::FromHexDigit('x'));
}

TEST(CUri, CrackExtraInfo) {
    struct Case {
        const char* extra;
        const char* query;
        const char* fragment;
    };
    const Case cases[] = {
        {"?a=1#f", "a=1", "f"}, {"?a=1", "a=1", ""}, {"#f?x", "", "f?x"},
        {"?#", "", ""},         {"x?a#b", "", ""},   {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        RObject<CString> extra = new CString(c.extra);
        CString* query = nullptr;
        CString* fragment = nullptr;
        CUri::CrackExtraInfo(extra, &query, &fragment);
        EXPECT_EQ(c.query, Take(query));
        EXPECT_EQ(c.fragment, Take(fragment));
    }
    CString* query = nullptr;
    CString* fragment = nullptr;
    CUri::CrackExtraInfo(nullptr, &query, &fragment);
    EXPECT_EQ("", Take(query));
    EXPECT_EQ("", Take(fragment));
}

TEST(CUri, EscapeDataString) {
    struct Case {
        const char* text;
        unsigned flags;
        const char* escaped;
    };
    const Case cases[] = {
        {"a/b c", CUri::kKeepSlash, "a/b%20c"},  {"a/b c", 0, "a%2Fb%20c"},       {"\xC3\xA9", 0, "%C3%A9"},
        {"50% off #1", 0, "50%25%20off%20%231"}, {"k=v&x;y", 0, "k%3Dv%26x%3By"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RObject<CString> text = new CString(c.text);
        RObject<CString> escaped = CUri::EscapeDataString(text, c.flags);
        ASSERT_NE(nullptr, escaped);
        EXPECT_STREQ(c.escaped, escaped->GetChars());
        // Escaping is undone exactly.
        RObject<CString> back = CUri::UnescapeDataString(escaped);
        ASSERT_NE(nullptr, back);
        EXPECT_STREQ(c.text, back->GetChars());
    }
    RObject<CString> plain = new CString("plain-text_1.2");
    RObject<CString> same = CUri::EscapeDataString(plain, 0);
    EXPECT_EQ(plain.ObjectPointer(), same.ObjectPointer());
    EXPECT_EQ(2, plain->GetReferenceCount());
    EXPECT_EQ("", Take(CUri::EscapeDataString(nullptr, 0)));
}

TEST(CUri, UnescapeDataString) {
    struct Case {
        const char* text;
        const char* unescaped;
    };
    const Case cases[] = {
        {"100%25", "100%"}, {"%c3%A9", "\xC3\xA9"}, {"100%", kNull},
        {"%4", kNull},      {"a%zzb", kNull},       {"a%00b", kNull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RObject<CString> text = new CString(c.text);
        EXPECT_EQ(c.unescaped, Take(CUri::UnescapeDataString(text)));
        EXPECT_EQ(c.unescaped, Take(CUri::UniformResourceLabelUnEscape(text)));
    }
    RObject<CString> plain = new CString("abc");
    RObject<CString> same = CUri::UnescapeDataString(plain);
    EXPECT_EQ(plain.ObjectPointer(), same.ObjectPointer());
    EXPECT_EQ("", Take(CUri::UnescapeDataString(nullptr)));
    EXPECT_EQ(kNull, Take(CUri::UniformResourceLabelUnEscape(nullptr)));
}
