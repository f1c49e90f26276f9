#include "foundation/fdURL.h"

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

} // namespace
