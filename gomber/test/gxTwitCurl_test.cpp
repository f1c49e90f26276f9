// The Twitter client library against a stand-in of the service over HTTPS on
// loopback (a certificate of the test's own authority): OAuth 1.0a signing
// checked by the server the way the service checks it, the PIN sign-in, the
// feeds and their paging, and what rate limits, expired tokens, server
// errors and broken or hostile answers become.
#include <gtest/gtest.h>

#include "social_test_support.h"
#include "Social_Network/gxOAuth1.h"
#include "Social_Network/gxTwitCurl.h"
#include "Social_Network/gxTwitter.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zString.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class TwitCurlBootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
};
testing::Environment* const gTwitCurlBootEnv = testing::AddGlobalTestEnvironment(new TwitCurlBootEnv);

using social_test::kConsumerKey;
using social_test::kConsumerSecret;
using social_test::kPin;

TEST(OAuth1Signing, PiecesOfTheSignatureMatchKnownValues) {
    EXPECT_EQ(gxOAuth1::Encode("Ladies + Gentlemen"), "Ladies%20%2B%20Gentlemen");
    EXPECT_EQ(gxOAuth1::Encode("An encoded string!"), "An%20encoded%20string%21");
    EXPECT_EQ(gxOAuth1::Encode("Dogs, Cats & Mice ~-._"), "Dogs%2C%20Cats%20%26%20Mice%20~-._");
    EXPECT_EQ(gxOAuth1::Encode("\xE2\x98\x83"), "%E2%98%83");
    EXPECT_EQ(gxOAuth1::Decode("a%20b%2Fc%zz%4"), "a b/c%zz%4");
    EXPECT_EQ(gxOAuth1::BaseURL("HTTPS://Api.Example:443/1.1/x.json?a=1#f"),
              "https://api.example/1.1/x.json");
    EXPECT_EQ(gxOAuth1::BaseURL("https://127.0.0.1:8443/p"), "https://127.0.0.1:8443/p");
    EXPECT_EQ(gxOAuth1::BaseURL("http://h.example:80"), "http://h.example/");
    // The HMAC-SHA1 vector of RFC 2202's family: key "key" over the fox sentence.
    EXPECT_EQ(gxOAuth1::HmacSha1Base64("key", "The quick brown fox jumps over the lazy dog"),
              "3nybhbi3iqa8ino29wqQcBydtNk=");
    // A key longer than a block is hashed first.
    EXPECT_EQ(gxOAuth1::HmacSha1Base64(std::string(80, '\xaa'),
                                       "Test Using Larger Than Block-Size Key - Hash Key First"),
              "qkrl4VJy0A6VcFY3zoo7Ve1AIRI=");
}

TEST(OAuth1Signing, TheProtocolsWorkedExampleSignsAsPublished) {
    gxOAuth1::Credentials c{"dpf43f3p2l4k3l03", "kd94hf93k423kf44", "nnch734d00sl2jdk", "pfkkdhi9sl3r4s00"};
    const std::string header = gxOAuth1::AuthorizationHeader(
        "GET", "http://photos.example.net/photos?file=vacation.jpg&size=original", {}, {}, c,
        "kllo9940pd9333jh", "1191242096");
    EXPECT_NE(header.find("oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\""), std::string::npos)
        << header;
    EXPECT_EQ(header.rfind("OAuth ", 0), 0u);
    for (const char* part : {"oauth_consumer_key=\"dpf43f3p2l4k3l03\"", "oauth_token=\"nnch734d00sl2jdk\"",
                             "oauth_nonce=\"kllo9940pd9333jh\"", "oauth_timestamp=\"1191242096\"",
                             "oauth_signature_method=\"HMAC-SHA1\"", "oauth_version=\"1.0\""})
        EXPECT_NE(header.find(part), std::string::npos) << part;
    // No secret travels in the header.
    EXPECT_EQ(header.find("kd94hf93k423kf44"), std::string::npos);
    EXPECT_EQ(header.find("pfkkdhi9sl3r4s00"), std::string::npos);
}

TEST(TwitCurlText, BrokenUTF8BecomesReplacementCharactersAndTheRestStays) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"cat \xF0\x9F\x90\x88 \xC3\xA9", "cat \xF0\x9F\x90\x88 \xC3\xA9"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"\xE2\x82", "\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong
        {"\xED\xA0\x80x", "\xEF\xBF\xBDx"},       // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD"},     // above U+10FFFF
        {"\xE2\x28\xA1", "\xEF\xBF\xBD(\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gxTwitCurl::RepairUTF8(c.in), c.out) << c.in;
}

using social_test::MemoryStore;

std::string gOpened;
void remember_url(const char* url) {
    gOpened = url ? url : "";
}

class TwitterService : public testing::Test {
protected:
    static void SetUpTestSuite() {
        sService = new social_test::StandIn;
        const std::string failed = sService->Start(HALVANE_TEST_DATA "/social_service.py");
        ASSERT_TRUE(failed.empty()) << failed;
    }
    static void TearDownTestSuite() {
        delete sService;
        sService = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(sService, nullptr);
        setenv("SSL_CERT_FILE", sService->CA().c_str(), 1);
        SetMode("normal");
        sService->ClearLog();
        gxSocialNetwork::SetCredentialStore(&store);
        gxSocialNetwork::SetBrowserOpener(&remember_url);
        gxTwitter::SetConsumerCredentials(kConsumerKey, kConsumerSecret);
        gxTwitter::SetClientFactory([this] {
            last = new gxTwitCurl(Base());
            return static_cast<gxTwitterClient*>(last);
        });
        gOpened.clear();
        twitter.SetGUIDPrefix(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        gxTwitter::SetClientFactory(nullptr);
        gxTwitter::SetConsumerCredentials("", "");
        gxTwitCurl::SetTimeouts(0, 0);
        gxSocialNetwork::SetCredentialStore(nullptr);
        gxSocialNetwork::SetBrowserOpener(nullptr);
        unsetenv("SSL_CERT_FILE");
    }
    static std::string Base() { return sService->Base(); }
    static void SetMode(const char* mode) { sService->SetMode(mode); }
    static std::string Log() { return sService->Log(); }
    // Signs in with the token the service knows from an earlier run.
    void UseStoredToken() {
        twitter.setupOAuthFileNames("_tw_token_key.txt", "_tw_token_secret.txt");
        store.items[twitter.TokenKeyName()] = "AT-STORED";
        store.items[twitter.TokenSecretName()] = "ATS-STORED";
        ASSERT_TRUE(twitter.tryLoggingIn(false));
    }
    std::vector<std::string> Ids() {
        std::vector<std::string> ids;
        for (const zRecord* post : twitter.Posts().ChildList())
            ids.push_back(post->AsCString("id_str", ""));
        return ids;
    }

    static social_test::StandIn* sService;
    MemoryStore store;
    gxTwitter twitter;
    gxTwitCurl* last = nullptr; // owned by the Twitter client
};
social_test::StandIn* TwitterService::sService = nullptr;

TEST_F(TwitterService, PinSignInStoresTheGrantedTokenAndSignsTheTimelineWithIt) {
    ASSERT_TRUE(twitter.tryLoggingInWithDifferentCredential(true));
    const std::string page = Base() + "/oauth/authorize?oauth_token=rq";
    ASSERT_EQ(gOpened.rfind(page, 0), 0u) << gOpened;
    zString name;
    EXPECT_FALSE(twitter.finalizeAuthorization("1111111", name)) << "a wrong PIN is refused by the service";
    EXPECT_TRUE(store.items.empty());
    ASSERT_TRUE(twitter.finalizeAuthorization(kPin, name));
    EXPECT_STREQ(name.Str(), "DaroVero");
    ASSERT_EQ(store.items.size(), 2u);
    EXPECT_EQ(store.items[twitter.TokenKeyName()].rfind("at", 0), 0u);
    EXPECT_EQ(store.items[twitter.TokenSecretName()].rfind("ats", 0), 0u);

    int error = 0;
    ASSERT_TRUE(twitter.refresh(true, error)) << Log();
    EXPECT_EQ(error, 0);
    const std::string log = Log();
    EXPECT_NE(log.find("POST /oauth/request_token  ok"), std::string::npos) << log;
    EXPECT_NE(log.find("POST /oauth/access_token  ok"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /1.1/statuses/home_timeline.json count=50&include_entities=true ok"),
              std::string::npos)
        << log;
    ASSERT_EQ(twitter.Posts().ChildCount(), 50);
    const zRecord& newest = *twitter.Posts().Child(0);
    EXPECT_STREQ(newest.AsCString("id_str", ""), "1119");
    EXPECT_STREQ(newest.AsCString("text", ""), "Post 1119 with CAT emoji \xF0\x9F\x90\x88");
    EXPECT_STREQ(twitter.Posts().Child(1)->AsCString("text", ""), "post 1118 about cats & dogs");
    EXPECT_STREQ(newest.AsCString("screen_name", ""), "author4");
    EXPECT_EQ(newest.AsInt64("created_since1970", 0), 1219842000 + 18 * 60 + 39);

    // A new client of the next run signs in from the store without asking.
    gxTwitter next;
    next.SetGUIDPrefix(twitter.GUIDPrefix());
    ASSERT_TRUE(next.tryLoggingIn(false));
    EXPECT_TRUE(next.refresh(true, error));
    EXPECT_EQ(next.Posts().ChildCount(), 50);
}

TEST_F(TwitterService, FeedsPageNewerAndOlderThanWhatWasSeen) {
    UseStoredToken();
    int error = 0;
    ASSERT_TRUE(twitter.refresh(true, error));
    EXPECT_EQ(Ids().front(), "1119");
    EXPECT_EQ(Ids().back(), "1070");
    ASSERT_TRUE(twitter.refresh(false, error));
    EXPECT_EQ(Ids().front(), "1069");
    EXPECT_EQ(Ids().back(), "1020");
    ASSERT_TRUE(twitter.refresh(true, error));
    EXPECT_TRUE(Ids().empty()) << "nothing newer than 1119";
    const std::string log = Log();
    EXPECT_NE(log.find("count=50&max_id=1069&include_entities=true ok"), std::string::npos) << log;
    EXPECT_NE(log.find("count=50&since_id=1119&include_entities=true ok"), std::string::npos) << log;

    twitter.SetFeedType(gxTwitter::kSearch);
    twitter.SetSearchString("cat emoji");
    ASSERT_TRUE(twitter.refresh(true, error));
    ASSERT_FALSE(Ids().empty());
    EXPECT_NE(std::string(twitter.Posts().Child(0)->AsCString("text", "")).find("\xF0\x9F\x90\x88"),
              std::string::npos);
    EXPECT_NE(Log().find("GET /1.1/search/tweets.json q=cat%20emoji&count=15 ok"), std::string::npos)
        << Log();
    for (int feed : {gxTwitter::kUserTimeline, gxTwitter::kFavorites}) {
        twitter.SetFeedType(feed);
        ASSERT_TRUE(twitter.refresh(true, error)) << feed;
        EXPECT_EQ(twitter.Posts().ChildCount(), 50) << feed;
    }
}

TEST_F(TwitterService, ASignatureMadeWithTheWrongSecretIsRefused) {
    gxTwitter::SetConsumerCredentials(kConsumerKey, "not-the-secret");
    UseStoredToken();
    int error = 0;
    EXPECT_FALSE(twitter.refresh(true, error));
    EXPECT_EQ(error, gxTwitter::kErrService);
    EXPECT_NE(Log().find("bad signature"), std::string::npos) << Log();
    EXPECT_FALSE(twitter.tryLoggingInWithDifferentCredential(true))
        << "no request token without a good signature";
    EXPECT_TRUE(gOpened.empty());
}

TEST_F(TwitterService, FailedAnswersBecomeTheClientsErrorsWithoutPosts) {
    UseStoredToken();
    gxTwitCurl::SetTimeouts(5, 4);
    const struct {
        const char* mode;
        int error; // -1: the exchange itself failed (error left as it was)
    } cases[] = {{"ratelimit", gxTwitter::kErrRateLimit},
                 {"ratelimit-bare", gxTwitter::kErrRateLimit},
                 {"expired", gxTwitter::kErrService},
                 {"error500", gxTwitter::kErrService},
                 {"notjson", gxTwitter::kErrService},
                 {"nested", gxTwitter::kErrService},
                 {"huge", -1},
                 {"cut", -1},
                 {"hang", -1}};
    for (const auto& c : cases) {
        SetMode(c.mode);
        int error = -1;
        EXPECT_FALSE(twitter.refresh(true, error)) << c.mode;
        EXPECT_EQ(error, c.error) << c.mode;
        EXPECT_EQ(twitter.Posts().ChildCount(), 0) << c.mode;
        EXPECT_STREQ(twitter.NewestID(gxTwitter::kHomeTimeline), "") << c.mode << ": nothing was seen";
    }
    SetMode("ratelimit");
    int error = 0;
    EXPECT_FALSE(twitter.refresh(true, error));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->LastStatus(), 429);
    EXPECT_EQ(last->RateLimitReset(), 1900000000);
    // The service is usable again afterwards.
    SetMode("normal");
    EXPECT_TRUE(twitter.refresh(true, error));
    EXPECT_EQ(twitter.Posts().ChildCount(), 50);
}

TEST_F(TwitterService, OddPostsAreReadAsFarAsTheyGoAndBrokenTextIsRepaired) {
    UseStoredToken();
    int error = 0;
    SetMode("badutf8");
    ASSERT_TRUE(twitter.refresh(true, error));
    ASSERT_EQ(twitter.Posts().ChildCount(), 1);
    EXPECT_STREQ(twitter.Posts().Child(0)->AsCString("text", ""),
                 "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes cat \xF0\x9F\x98\x80");
    EXPECT_EQ(twitter.Posts().Child(0)->AsInt64("created_since1970", -1), 0);

    twitter.clearAllSinceMaxValues();
    SetMode("wrongtypes");
    ASSERT_TRUE(twitter.refresh(true, error));
    bool sawFine = false;
    for (const zRecord* post : twitter.Posts().ChildList())
        sawFine = sawFine || std::string(post->AsCString("text", "")) == "fine";
    EXPECT_TRUE(sawFine);
}

TEST_F(TwitterService, WithoutAServiceAddressNothingIsSent) {
    gxTwitter::SetClientFactory([] { return static_cast<gxTwitterClient*>(new gxTwitCurl("")); });
    EXPECT_FALSE(twitter.tryLoggingInWithDifferentCredential(true));
    EXPECT_TRUE(Log().empty());
    // Plain HTTP is refused: the tokens travel only over TLS.
    const std::string plain = "http://127.0.0.1:" + std::to_string(sService->Port());
    gxTwitter::SetClientFactory([plain] { return static_cast<gxTwitterClient*>(new gxTwitCurl(plain)); });
    EXPECT_FALSE(twitter.tryLoggingInWithDifferentCredential(true));
    EXPECT_TRUE(Log().empty());
}

} // namespace
