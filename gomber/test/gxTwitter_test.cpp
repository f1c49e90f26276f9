// The Twitter client over a scripted stand-in of the Twitter client library:
// what each feed asks for, paging by newest and older-than ids, post records
// and the user's own posts left out, Twitter's errors, and the sign-in flows
// with the account token kept in the credential store.
#include <gtest/gtest.h>

#include "social_test_support.h"

#include "Social_Network/gxTwitter.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zString.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

class TwitterBootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
};
testing::Environment* const gTwitterBootEnv = testing::AddGlobalTestEnvironment(new TwitterBootEnv);

// Answers with the bodies queued; records every call with its arguments.
class ScriptedClient : public gxTwitterClient {
public:
    std::vector<std::string> calls;
    std::vector<std::string> bodies;
    bool sendOK = true;
    bool requestTokenOK = true;
    bool accessOK = true;
    std::string screenName = "DaroVero";
    std::string keySet, secretSet, pin;

    void setConsumerKey(const std::string& k) override { calls.push_back("consumerKey " + k); }
    void setConsumerSecret(const std::string& s) override { calls.push_back("consumerSecret " + s); }
    void setOAuthTokenKey(const std::string& k) override { keySet = k; }
    void setOAuthTokenSecret(const std::string& s) override { secretSet = s; }
    bool oAuthRequestToken(std::string& url) override {
        calls.push_back("requestToken");
        url = "https://auth.example/authorize?oauth_token=rq";
        return requestTokenOK;
    }
    void setOAuthPin(const std::string& p) override { pin = p; }
    bool oAuthAccessToken() override { return accessOK; }
    void getOAuthTokenKey(std::string& k) override { k = "ACCESS-KEY"; }
    void getOAuthTokenSecret(std::string& s) override { s = "ACCESS-SECRET"; }
    void getOAuthScreenName(std::string& n) override { n = screenName; }
    bool timelineHomeGet(const std::string& since, const std::string& max, unsigned count, bool a, bool b,
                         bool c) override {
        calls.push_back("home since=" + since + " max=" + max + " n=" + std::to_string(count) +
                        flags({a, b, c}));
        return sendOK;
    }
    bool timelineUserGet(bool a, bool b, unsigned count, const std::string& user, bool c,
                         const std::string& since, const std::string& max) override {
        calls.push_back("user since=" + since + " max=" + max + " n=" + std::to_string(count) + " u=" + user +
                        flags({a, b, c}));
        return sendOK;
    }
    bool favoriteGet(const std::string& since, const std::string& max, unsigned count,
                     const std::string& user, bool a, bool b) override {
        calls.push_back("fav since=" + since + " max=" + max + " n=" + std::to_string(count) + " u=" + user +
                        flags({a, b}));
        return sendOK;
    }
    bool search(const std::string& query, const std::string& count, const std::string& since,
                const std::string& max, const std::string& type, bool newer) override {
        calls.push_back("search q=" + query + " since=" + since + " max=" + max + " n=" + count +
                        " t=" + type + flags({newer}));
        return sendOK;
    }
    void getLastWebResponse(std::string& body) override {
        body = bodies.empty() ? "" : bodies.front();
        if (!bodies.empty()) bodies.erase(bodies.begin());
    }

private:
    static std::string flags(std::initializer_list<bool> f) {
        std::string s = " ";
        for (bool b : f)
            s += b ? '1' : '0';
        return s;
    }
};

using social_test::MemoryStore;

std::string status(const std::string& id, const std::string& text) {
    return "{\"id_str\":\"" + id + "\",\"created_at\":\"Wed Aug 27 13:08:45 +0000 2008\",\"text\":\"" + text +
           "\",\"lang\":\"en\",\"retweet_count\":3,\"user\":{\"name\":\"Ann\",\"screen_name\":\"ann\","
           "\"profile_image_url\":\"http://img.example/a.png\",\"utc_offset\":-18000,\"time_zone\":null}}";
}

std::string statuses(unsigned long long first, int count) {
    std::string json = "[";
    for (int i = 0; i < count; ++i) {
        if (i) json += ",";
        json += status(std::to_string(first - i), "post " + std::to_string(i));
    }
    return json + "]";
}

std::vector<std::string> texts(gxTwitter& t) {
    std::vector<std::string> out;
    for (const zRecord* post : t.Posts().ChildList())
        out.push_back(post->AsCString("text", ""));
    return out;
}

class TwitterTest : public testing::Test {
protected:
    void SetUp() override {
        gxSocialNetwork::SetCredentialStore(&store);
        gxSocialNetwork::SetBrowserOpener([](const char* url) { gOpened.push_back(url); });
        gxTwitter::SetConsumerCredentials("CONSUMERKEY", "CONSUMERSECRET");
        gxTwitter::SetClientFactory([this] {
            auto* c = new ScriptedClient();
            clients.push_back(c);
            return c;
        });
        gOpened.clear();
        twitter.SetGUIDPrefix("guid-test-4711");
    }
    void TearDown() override {
        gxTwitter::SetClientFactory(nullptr);
        gxSocialNetwork::SetCredentialStore(nullptr);
        gxSocialNetwork::SetBrowserOpener(nullptr);
        std::filesystem::remove(twitter.TokenKeyName());
        std::filesystem::remove(twitter.TokenSecretName());
    }
    ScriptedClient& client() { return *clients.back(); }
    // Signed in with stored tokens.
    void signed_in() {
        store.items["/tmp/guid-test-4711_tw_token_key.txt"] = "K";
        store.items["/tmp/guid-test-4711_tw_token_secret.txt"] = "S";
        ASSERT_TRUE(twitter.tryLoggingIn(false));
    }
    static inline std::vector<std::string> gOpened;
    MemoryStore store;
    std::vector<ScriptedClient*> clients; // owned by the client
    gxTwitter twitter;
};

TEST(TwitterTexts, TimesAndEntities) {
    struct Time {
        const char* text;
        long long seconds;
    } times[] = {
        {"Wed Aug 27 13:08:45 +0000 2008", 1219842525},
        {"Wed Aug 27 13:08:45 +0200 2008", 1219842525}, // the offset is not applied
        {"Thu Feb 29 00:00:00 +0000 2024", 1709164800},
        {"Mon DEC 31 23:59:59 +0000 2012", 1356998399},
        {"Wed Xyz 27 13:08:45 +0000 2008", 1198760925}, // no month: month 0 is the December before
        {"yesterday", 0},
        {"", 0},
        {nullptr, 0},
        {"Wednesdaywednesdaywednesdaywednesday Aug 27 13:08:45 +0000 2008", 0},
    };
    for (const Time& t : times)
        EXPECT_EQ(gxTwitter::normalizeTime(t.text), t.seconds) << (t.text ? t.text : "(null)");

    struct Text {
        const char* in;
        const char* out;
    } entities[] = {
        {"&amp;lt;b&amp;gt;", "<b>"}, // the ampersand first, then the others
        {"Fish &amp; chips &lt;3", "Fish & chips <3"},
        {"&quot;hi&#34; &euro;5 &#8482; &copy; &reg; &micro;", "\"hi\" \xE2\x82\xAC"
                                                               "5 \xE2\x84\xA2 \xC2\xA9 \xC2\xAE \xC2\xB5"},
        {"&amp;amp;", "&amp;"},
        {"&unknown; & &amp", "&unknown; & &amp"},
        {"", ""},
    };
    for (const Text& t : entities)
        EXPECT_EQ(gxSocialNetwork::convertHTTPEscapedCharsToNormalChars(t.in), t.out) << t.in;
}

TEST_F(TwitterTest, FeedsPageByNewestAndOlderThanIDs) {
    signed_in();
    int error = 0;
    client().bodies.push_back(statuses(900000000000000050ULL, 50));
    ASSERT_TRUE(twitter.refresh(true, error));
    EXPECT_EQ(twitter.Posts().ChildCount(), 50);
    EXPECT_STREQ(twitter.NewestID(0), "900000000000000050");
    EXPECT_STREQ(twitter.OlderThanID(0), "900000000000000000"); // the oldest, 900000000000000001, minus 1
    client().bodies.push_back(statuses(900000000000000000ULL, 2));
    ASSERT_TRUE(twitter.refresh(false, error));
    EXPECT_STREQ(twitter.NewestID(0), "900000000000000050");
    EXPECT_STREQ(twitter.OlderThanID(0), "899999999999999998");
    client().bodies.push_back(statuses(900000000000000060ULL, 1));
    ASSERT_TRUE(twitter.refresh(true, error));
    EXPECT_STREQ(twitter.NewestID(0), "900000000000000060");
    EXPECT_STREQ(twitter.OlderThanID(0), "899999999999999998");

    // Each feed keeps its own ids; the search passes its text.
    twitter.SetFeedType(gxTwitter::kUserTimeline);
    client().bodies.push_back("[]");
    ASSERT_TRUE(twitter.refresh(true, error));
    twitter.SetFeedType(gxTwitter::kFavorites);
    client().bodies.push_back(statuses(70, 2));
    ASSERT_TRUE(twitter.refresh(false, error)); // older first: the newest id is taken too
    EXPECT_STREQ(twitter.NewestID(2), "70");
    EXPECT_STREQ(twitter.OlderThanID(2), "68");
    twitter.SetFeedType(gxTwitter::kSearch);
    twitter.SetSearchString("#halvane");
    client().bodies.push_back("{\"statuses\":" + statuses(500, 3) + ",\"search_metadata\":{}}");
    ASSERT_TRUE(twitter.refresh(true, error));
    EXPECT_EQ(twitter.Posts().ChildCount(), 3);
    client().bodies.push_back("{\"statuses\":[]}");
    ASSERT_TRUE(twitter.refresh(false, error));

    const std::vector<std::string> expected = {
        "consumerKey CONSUMERKEY",
        "consumerSecret CONSUMERSECRET",
        "home since= max= n=50 010",
        "home since= max=900000000000000000 n=50 010",
        "home since=900000000000000050 max= n=50 010",
        "user since= max= n=50 u= 000",
        "fav since= max= n=50 u= 00",
        "search q=#halvane since= max= n=15 t= 1",
        "search q=#halvane since= max=497 n=15 t= 0",
    };
    EXPECT_EQ(client().calls, expected);
    EXPECT_EQ(error, 0);

    twitter.clearAllSinceMaxValues();
    for (int feed = 0; feed < 4; ++feed) {
        EXPECT_STREQ(twitter.NewestID(feed), "");
        EXPECT_STREQ(twitter.OlderThanID(feed), "");
    }
}

TEST_F(TwitterTest, PostRecordsAndOwnPostsLeftOut) {
    signed_in();
    twitter.SetUserName("@darovero");
    const std::string body = "[" + status("9", "  RT @DAROVERO: mine  ") + "," +
                             status("8", "rt @darovero mine") + "," + status("7", "\\\"@DaroVero said") +
                             "," + status("6", "RT @daroveroer close") + "," +
                             status("5", "\\u201C@darovero quoted") + "," + status("4", "hello @darovero") +
                             "," + status("3", "  Fish &amp; chips\\n ") + "]";
    client().bodies.push_back(body);
    int error = 0;
    ASSERT_TRUE(twitter.refresh(true, error));
    EXPECT_EQ(texts(twitter), (std::vector<std::string>{"hello @darovero", "Fish & chips"}));
    // Paging counts every status, kept or not.
    EXPECT_STREQ(twitter.NewestID(0), "9");
    EXPECT_STREQ(twitter.OlderThanID(0), "2");

    const zRecord& post = *twitter.Posts().Child(0);
    EXPECT_STREQ(post.AsCString("id_str", ""), "4");
    EXPECT_EQ(post.AsInt64("created_since1970", 0), 1219842525);
    EXPECT_STREQ(post.AsCString("name", ""), "Ann");
    EXPECT_STREQ(post.AsCString("screen_name", ""), "ann");
    EXPECT_STREQ(post.AsCString("profile_image_url", ""), "http://img.example/a.png");
    EXPECT_STREQ(post.AsCString("lang", ""), "en");
    EXPECT_EQ(post.AsUInt32("retweet_count", 99), 3u);
    EXPECT_EQ(post.AsUInt32("favorite_count", 99), 0u);
    EXPECT_EQ(post.AsInt32("utc_offset", 0), -18000);
    EXPECT_STREQ(post.AsCString("time_zone", "x"), "");
    EXPECT_STREQ(post.AsCString("SNS Origin", ""), "twitter");

    // Without a user name nothing counts as the user's own.
    twitter.SetUserName("");
    client().bodies.push_back(body);
    ASSERT_TRUE(twitter.refresh(true, error));
    EXPECT_EQ(twitter.Posts().ChildCount(), 7);
}

TEST_F(TwitterTest, FailuresAndTwitterErrors) {
    int error = 0;
    // No client yet: nothing can be fetched.
    EXPECT_FALSE(twitter.refresh(true, error));
    EXPECT_EQ(error, 0);
    signed_in();
    struct Case {
        const char* body;
        bool ok;
        int error;
    } cases[] = {
        {"{\"errors\":[{\"code\":88,\"message\":\"Rate limit exceeded\"}]}", false, 10},
        {"{\"errors\":[{\"code\":88,\"message\":\"RATE LIMIT EXCEEDED for now\"}]}", false, 10},
        {"{\"errors\":[{\"code\":89,\"message\":\"Invalid or expired token\"}]}", false, 20},
        {"{\"errors\":[]}", false, 20},
        {"{}", true, 0},
        {"[]", true, 0},
        {"<html>Over capacity</html>", false, 20},
        {"[{\"id_str\":\"12\",\"text\":", false, 20},
        {"[{\"id_str\":12,\"text\":[1,2],\"user\":\"nobody\",\"retweet_count\":\"many\"}]", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        error = 0;
        client().bodies.push_back(c.body);
        EXPECT_EQ(twitter.refresh(true, error), c.ok);
        EXPECT_EQ(error, c.error);
    }
    // The HTTP exchange failed: false, the error number unchanged.
    client().sendOK = false;
    error = 7;
    EXPECT_FALSE(twitter.refresh(true, error));
    EXPECT_EQ(error, 7);

    // A search without text is not sent.
    twitter.SetFeedType(gxTwitter::kSearch);
    const size_t calls = client().calls.size();
    EXPECT_FALSE(twitter.refresh(true, error));
    EXPECT_EQ(error, 11);
    EXPECT_EQ(client().calls.size(), calls);
}

TEST_F(TwitterTest, SignInKeepsTheTokenInTheCredentialStore) {
    // Nothing stored: the silent sign-in fails.
    EXPECT_FALSE(twitter.tryLoggingIn(false));
    EXPECT_STREQ(twitter.TokenKeyName(), "/tmp/guid-test-4711_tw_token_key.txt");
    EXPECT_STREQ(twitter.TokenSecretName(), "/tmp/guid-test-4711_tw_token_secret.txt");

    // The PIN flow: the authorisation page opens, the PIN gives the token.
    ASSERT_TRUE(twitter.logIn(true));
    EXPECT_EQ(gOpened, (std::vector<std::string>{"https://auth.example/authorize?oauth_token=rq"}));
    zString name;
    EXPECT_FALSE(twitter.finalizeAuthorization("", name));
    ASSERT_TRUE(twitter.finalizeAuthorization("1234567", name));
    EXPECT_STREQ(name.Str(), "DaroVero");
    EXPECT_EQ(client().pin, "1234567");
    EXPECT_EQ(store.items[twitter.TokenKeyName()], "ACCESS-KEY");
    EXPECT_EQ(store.items[twitter.TokenSecretName()], "ACCESS-SECRET");
    EXPECT_FALSE(std::filesystem::exists(twitter.TokenKeyName())); // never a clear-text file

    // The next run signs in silently with what was stored.
    gxTwitter next;
    next.SetGUIDPrefix("guid-test-4711");
    ASSERT_TRUE(next.tryLoggingIn(false));
    EXPECT_EQ(client().keySet, "ACCESS-KEY");
    EXPECT_EQ(client().secretSet, "ACCESS-SECRET");

    // A refused token request or access token answers false.
    client().requestTokenOK = false;
    EXPECT_FALSE(next.logIn(true));
    client().accessOK = false;
    EXPECT_FALSE(next.finalizeAuthorization("1", name));
    client().accessOK = true;
    client().screenName = "";
    EXPECT_FALSE(next.finalizeAuthorization("1", name));

    // Another account: the stored token goes, and a new client is made.
    const size_t made = clients.size();
    EXPECT_FALSE(next.tryLoggingInWithDifferentCredential(false));
    EXPECT_EQ(clients.size(), made + 1);
    EXPECT_TRUE(store.items.empty());
}

TEST_F(TwitterTest, TokensOfEarlierInstallationsAreReadFromTheirFiles) {
    twitter.setupOAuthFileNames("_tw_token_key.txt", "_tw_token_secret.txt");
    std::ofstream(twitter.TokenKeyName()) << "FILEKEY\n";
    std::ofstream(twitter.TokenSecretName()) << "  FILESECRET trailing\n";
    ASSERT_TRUE(twitter.tryLoggingIn(false));
    EXPECT_EQ(client().keySet, "FILEKEY");
    EXPECT_EQ(client().secretSet, "FILESECRET");
    // The store's items win over the files.
    store.items[twitter.TokenKeyName()] = "STOREKEY";
    store.items[twitter.TokenSecretName()] = "STORESECRET";
    ASSERT_TRUE(twitter.logIn(false));
    EXPECT_EQ(client().keySet, "STOREKEY");
    // Changing the account removes the old files too.
    EXPECT_FALSE(twitter.tryLoggingInWithDifferentCredential(false));
    EXPECT_FALSE(std::filesystem::exists(twitter.TokenKeyName()));
    EXPECT_FALSE(std::filesystem::exists(twitter.TokenSecretName()));
}

} // namespace
