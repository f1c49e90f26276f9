#include "zURLString.h"
#include "zString.h"

#include <gtest/gtest.h>

namespace {

TEST(zURLString, JoinsWithExactlyOneSlash) {
    struct Case {
        const char* base;
        const char* p1;
        const char* p2;
        const char* p3;
        const char* expected;
    } cases[] = {
        {"a/b/", "/c/", "d", nullptr, "a/b/c/d"},
        {"http://host/", nullptr, nullptr, nullptr, "http://host/"}, // a base alone keeps its slash
        {"", "a", nullptr, nullptr, "/a"},
        {nullptr, "a", nullptr, nullptr, "/a"},
        {"abc", "/", nullptr, nullptr, "abc"},
        {"abc", "///", nullptr, nullptr, "abc"},
        {"http://host", "//api//", "v1/", "/items", "http://host/api/v1/items"},
        {"http://host", "a//b", nullptr, nullptr, "http://host/a//b"}, // only the joints are tidied
        {"http://host/", "x", nullptr, "y", "http://host/x/y"},
        {"base", "", nullptr, nullptr, "base"},
        {"", "/", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        zURLString url(c.base, c.p1, c.p2, c.p3);
        EXPECT_STREQ(url.Str(), c.expected);
        EXPECT_EQ(url.Length(), int(strlen(c.expected)));
        zURLString again;
        EXPECT_STREQ(again.Set(c.base, c.p1, c.p2, c.p3), c.expected);
    }
}

TEST(zURLString, AssignCopyAndStrip) {
    zURLString url;
    url.assign("http://host/path///", -1);
    EXPECT_EQ(url.Length(), 19);
    zURLString copy(url);
    EXPECT_EQ(url.strip_slashes(), 16);
    EXPECT_STREQ(url.Str(), "http://host/path");
    EXPECT_STREQ(copy.Str(), "http://host/path///") << "a copy owns its own text";
    url.assign("abcdef", 3);
    EXPECT_STREQ(url.Str(), "abc");
    copy = url;
    url.append("d");
    EXPECT_STREQ(copy.Str(), "abc");
    EXPECT_STREQ(url.Str(), "abc/d");
    url.append(nullptr);
    EXPECT_STREQ(url.Str(), "abc/d");
    url.assign("///", -1);
    EXPECT_EQ(url.strip_slashes(), 0);
    EXPECT_STREQ(url.Str(), "");
}

TEST(zURLString, Encode) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a b", "a%20b"},
        {"a/b", "a%2Fb"},
        {"~'()*!._-", "~'()*!._-"},
        {"\xC3\xA9", "%C3%A9"},
        {"key=v&x?#%+", "key%3Dv%26x%3F%23%25%2B"},
        {"AZaz09", "AZaz09"},
        {"\x01\x7F\xFF", "%01%7F%FF"},
        {"", ""},
    };
    for (const Case& c : cases) {
        zString out("previous");
        EXPECT_STREQ(zURLString::Encode(out, c.text), c.expected);
        EXPECT_STREQ(out.Str(), c.expected);
    }
}

TEST(zURLString, Get) {
    zString scheme, host, path, user, password;
    int port = 0;
    ASSERT_EQ(zURLString::Get("rtmp://bob:pw%40x@live.example.com:1935/app/a%20key?q=1", &scheme, &host,
                              &path, &port, &user, &password),
              0);
    EXPECT_STREQ(scheme, "rtmp");
    EXPECT_STREQ(host, "live.example.com");
    EXPECT_STREQ(path, "app/a%20key");
    EXPECT_EQ(port, 1935);
    EXPECT_STREQ(user, "bob");
    EXPECT_STREQ(password, "pw@x");

    // Parts the URL lacks leave their outputs alone; a missing port is -1.
    zString keepUser("keep-user"), keepPassword("keep-pw"), keepPath("keep-path");
    ASSERT_EQ(
        zURLString::Get("http://example.org", &scheme, &host, &keepPath, &port, &keepUser, &keepPassword), 0);
    EXPECT_STREQ(scheme, "http");
    EXPECT_STREQ(host, "example.org");
    EXPECT_EQ(port, -1);
    EXPECT_STREQ(keepPath, "keep-path");
    EXPECT_STREQ(keepUser, "keep-user");
    EXPECT_STREQ(keepPassword, "keep-pw");
    ASSERT_EQ(zURLString::Get("http://example.org/", nullptr, nullptr, &keepPath, nullptr, nullptr, nullptr),
              0);
    EXPECT_STREQ(keepPath, "");

    for (const char* bad : {"/tmp/file", "mailto:x", "file:///tmp/x", "not a url", "http://host:99999/", ""})
        EXPECT_EQ(zURLString::Get(bad, &scheme, &host, &path, &port, &user, &password), -1) << bad;
    EXPECT_EQ(zURLString::Get(nullptr, &scheme, nullptr, nullptr, nullptr, nullptr, nullptr), -22);
}

} // namespace
