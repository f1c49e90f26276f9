#include "foundation/fdURL.h"

#include "foundation/fdString.h"

#include <gtest/gtest.h>

namespace {

std::string Show(const std::optional<std::string>& v) {
    return v ? *v : "<none>";
}

TEST(fdURL, SplitsIntoParts) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* user;
        const char* password;
        const char* host;
        int port;
        const char* path;
        const char* query;
    } cases[] = {
        {"http://u:p@host:8080/a/b%20c?x=1#f", "http", "u", "p", "host", 8080, "/a/b%20c", "x=1"},
        {"https://example.org", "https", "<none>", "<none>", "example.org", -1, "", "<none>"},
        {"http://host/", "http", "<none>", "<none>", "host", -1, "/", "<none>"},
        {"http://host:0/", "http", "<none>", "<none>", "host", 0, "/", "<none>"},
        {"http://u%40x:p%3Aw@host/", "http", "u@x", "p:w", "host", -1, "/", "<none>"},
        {"http://[::1]:80/p", "http", "<none>", "<none>", "::1", 80, "/p", "<none>"},
        {"mailto:x", "mailto", "<none>", "<none>", "<none>", -1, "x", "<none>"},
        {"/tmp/x", "<none>", "<none>", "<none>", "<none>", -1, "/tmp/x", "<none>"},
        {"file:///tmp/x", "file", "<none>", "<none>", "", -1, "/tmp/x", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fdURLParts p;
        ASSERT_EQ(fdURLSplit(c.text, &p), 0);
        EXPECT_EQ(Show(p.scheme), c.scheme);
        EXPECT_EQ(Show(p.user), c.user);
        EXPECT_EQ(Show(p.password), c.password);
        EXPECT_EQ(Show(p.host), c.host);
        EXPECT_EQ(p.port, c.port);
        EXPECT_EQ(p.path, c.path);
        EXPECT_EQ(Show(p.query), c.query);
    }
}

TEST(fdURL, RejectsWhatIsNotAURL) {
    for (const char* text : {"http://exa mple.org/", "http://host/a b", "http://host/\t", "http://host/\x7f",
                             "http://host:99999/", "http://host/%zz", "http://u%00x@host/"})
        EXPECT_EQ(fdURLSplit(text, nullptr), -1) << text;
    EXPECT_EQ(fdURLSplit(nullptr, nullptr), -1);
}

// A URL object keeps the text it was made from; texts that are no URL make none.
TEST(fdURL, ObjectsHoldTheirTextAndRefuseWhatIsNotAURL) {
    fdStringRef text = fdStringCreateWithUTF8("http://host:8080/a%20b?x=1#f");
    fdURLRef url = fdURLCreateWithString(text);
    fdRelease(text);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(fdURLRetain(url), url);
    fdURLRelease(url);
    fdStringRef held = fdURLGetString(url);
    ASSERT_EQ(fdStringGetLength(held), 28);
    unsigned char bytes[29] = {};
    fdStringGetBytes(held, 0, 28, fdEncodingUTF8, 0, bytes, 28, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes), "http://host:8080/a%20b?x=1#f");
    fdURLRelease(url);
    fdURLRelease(nullptr);
    EXPECT_EQ(fdURLGetString(nullptr), nullptr);

    const std::u16string refused[] = {
        u"http://host/a b",
        std::u16string(u"http://host/") + char16_t(0xD800),          // no UTF-8 form
        std::u16string(u"http://host/a") + char16_t(0) + u"/hidden", // cut short in UTF-8
    };
    for (const std::u16string& units : refused) {
        fdStringRef s =
            fdStringCreateWithCharacters(reinterpret_cast<const uint16_t*>(units.data()), long(units.size()));
        EXPECT_EQ(fdURLCreateWithString(s), nullptr);
        fdRelease(s);
    }
    EXPECT_EQ(fdURLCreateWithString(nullptr), nullptr);
}

} // namespace
