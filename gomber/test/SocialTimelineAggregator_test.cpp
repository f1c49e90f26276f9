// The timeline aggregator over a scripted Twitter client library: the order
// in which fetched posts join the list, the lists chosen and searched, the
// selection and deletion carried into every list, starting over, and what a
// fetch in progress leaves free for the main thread.
#include <gtest/gtest.h>

#include "social_test_support.h"

#include "Social_Network/SocialTimelineAggregator.h"
#include "Social_Network/gxTwitter.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zString.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Agg = SocialTimelineAggregator;

class AggregatorBootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
};
testing::Environment* const gAggregatorBootEnv = testing::AddGlobalTestEnvironment(new AggregatorBootEnv);

std::string statuses(const std::vector<std::pair<int, const char*>>& posts) {
    std::string body = "[";
    for (const auto& [id, text] : posts) {
        if (body.size() > 1) body += ",";
        body += "{\"id_str\":\"" + std::to_string(id) + "\",\"text\":\"" + text +
                "\",\"created_at\":\"Wed Aug 27 13:08:45 +0000 2008\",\"user\":{\"screen_name\":\"a" +
                std::to_string(id) + "\",\"profile_image_url\":\"https://img.example/" + std::to_string(id) +
                ".png\"}}";
    }
    return body + "]";
}

// Answers the queued bodies in turn; a fetch can be held until released.
struct Script {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> bodies;
    std::vector<std::string> calls;
    bool hold = false;
    bool inFetch = false;
};

class ScriptedClient : public gxTwitterClient {
public:
    explicit ScriptedClient(Script& s) : fScript(s) {}
    void setConsumerKey(const std::string&) override {}
    void setConsumerSecret(const std::string&) override {}
    void setOAuthTokenKey(const std::string&) override {}
    void setOAuthTokenSecret(const std::string&) override {}
    bool oAuthRequestToken(std::string& url) override {
        url = "https://auth.example/x";
        return true;
    }
    void setOAuthPin(const std::string&) override {}
    bool oAuthAccessToken() override { return true; }
    void getOAuthTokenKey(std::string& k) override { k = "K"; }
    void getOAuthTokenSecret(std::string& s) override { s = "S"; }
    void getOAuthScreenName(std::string& n) override { n = "someone"; }
    bool timelineHomeGet(const std::string& since, const std::string& max, unsigned, bool, bool,
                         bool) override {
        std::unique_lock<std::mutex> hold(fScript.lock);
        fScript.calls.push_back("since=" + since + " max=" + max);
        fScript.inFetch = true;
        fScript.changed.notify_all();
        fScript.changed.wait(hold, [&] { return !fScript.hold; });
        fScript.inFetch = false;
        fBody = fScript.bodies.empty() ? "[]" : fScript.bodies.front();
        if (!fScript.bodies.empty()) fScript.bodies.erase(fScript.bodies.begin());
        return true;
    }
    bool timelineUserGet(bool, bool, unsigned, const std::string&, bool, const std::string&,
                         const std::string&) override {
        return false;
    }
    bool favoriteGet(const std::string&, const std::string&, unsigned, const std::string&, bool,
                     bool) override {
        return false;
    }
    bool search(const std::string&, const std::string&, const std::string&, const std::string&,
                const std::string&, bool) override {
        return false;
    }
    void getLastWebResponse(std::string& body) override { body = fBody; }

private:
    Script& fScript;
    std::string fBody;
};

using social_test::MemoryStore;

class Aggregator : public testing::Test {
protected:
    void SetUp() override {
        gxSocialNetwork::SetCredentialStore(&store);
        gxSocialNetwork::SetBrowserOpener([](const char*) {});
        gxTwitter::SetClientFactory(
            [this] { return static_cast<gxTwitterClient*>(new ScriptedClient(script)); });
        settings.SetCString("GUID_prefix", "agg");
        settings.SetBool("use_twitter", true);
        auto* twitter = new zRecord;
        twitter->SetCString(zRecord::kXMLTagID, "twitter_setting");
        twitter->SetCString("username", "me");
        twitter->SetInt32("feedType", 0);
        settings.AddChild(twitter);
        agg.setUp(settings);
        store.items["/tmp/agg_tw_token_key.txt"] = "K";
        store.items["/tmp/agg_tw_token_secret.txt"] = "S";
        bool twitterOk = true, facebookOk = true;
        ASSERT_TRUE(agg.logIn(twitterOk, facebookOk));
        ASSERT_TRUE(twitterOk);
    }
    void TearDown() override {
        gxTwitter::SetClientFactory(nullptr);
        gxSocialNetwork::SetCredentialStore(nullptr);
        gxSocialNetwork::SetBrowserOpener(nullptr);
    }
    int Fetch(bool newer, const std::string& body) {
        script.bodies.push_back(body);
        bool tw = false, fb = false;
        const int error = agg.collectPosts(tw, fb, newer);
        EXPECT_FALSE(tw);
        return error;
    }
    static std::vector<std::string> Ids(const zRecord& list) {
        std::vector<std::string> ids;
        for (const zRecord* e : list.ChildList())
            ids.push_back(e->AsCString("post_id", ""));
        return ids;
    }

    MemoryStore store;
    Script script;
    zRecord settings;
    SocialTimelineAggregator agg;
};

TEST_F(Aggregator, NewerPostsGoInFrontAndOlderOnesAtTheEndEachGroupNewestFirst) {
    Fetch(true, statuses({{20, "b"}, {19, "a"}}));
    Fetch(true, statuses({{22, "d"}, {21, "c"}}));
    Fetch(false, statuses({{18, "z"}, {17, "y"}}));
    EXPECT_EQ(Ids(agg.AllPosts()), (std::vector<std::string>{"22", "21", "20", "19", "18", "17"}));
    EXPECT_EQ(script.calls, (std::vector<std::string>{"since= max=", "since=20 max=", "since= max=18"}));
    const zRecord& entry = *agg.AllPosts().Child(0);
    EXPECT_STREQ(entry.AsCString(Agg::kOrigin, ""), "Twitter");
    EXPECT_STREQ(entry.AsCString(Agg::kName, ""), "a22");
    EXPECT_STREQ(entry.AsCString(Agg::kMessage, ""), "d");
    EXPECT_STREQ(entry.AsCString("profile_img_url", ""), "https://img.example/22.png");
    EXPECT_EQ(entry.AsInt64("created_since1970", 0), 1219842525);
    EXPECT_NE(std::string(entry.AsCString(Agg::kTime, "")).find(' '), std::string::npos);
    for (unsigned flag : {Agg::kSelected, Agg::kDisplayed, Agg::kDeleting, Agg::kLive})
        EXPECT_FALSE(entry.AsBool(flag, true));

    // Starting over: the next fetch asks without the newest id.
    agg.deleteAllPosts();
    EXPECT_EQ(agg.AllPosts().ChildCount(), 0);
    Fetch(true, statuses({{30, "n"}}));
    EXPECT_EQ(script.calls.back(), "since= max=");
}

TEST_F(Aggregator, ListsAreChosenAndSearchedByNetworkAndText) {
    Fetch(true,
          statuses({{5, "A CAT here"}, {4, "no dog"}, {3, "Cat nap"}, {2, "concatenate"}, {1, "bird"}}));
    const struct {
        int selection;
        size_t count;
    } choices[] = {{Agg::kSNSAll, 5}, {Agg::kSNSTwitter, 5}, {Agg::kSNSFacebook, 0}, {Agg::kSNSNone, 0}};
    for (const auto& c : choices) {
        zRecord* list = agg.choosePostsFromSelectedSNS(c.selection);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(size_t(list->ChildCount()), c.count) << c.selection;
        EXPECT_EQ(agg.ListKind(), Agg::kListShown);
    }
    zRecord* shown = agg.choosePostsFromSelectedSNS(Agg::kSNSAll);
    EXPECT_EQ(shown, &agg.AllPosts());
    EXPECT_EQ(agg.getSearchedPosts(" \t\r\n "), shown) << "white space only answers the shown list";
    EXPECT_EQ(agg.ListKind(), Agg::kListShown);
    zRecord* found = agg.getSearchedPosts("  cat ");
    EXPECT_EQ(Ids(*found), (std::vector<std::string>{"5", "3", "2"}));
    EXPECT_EQ(agg.ListKind(), Agg::kListSearch);

    std::string text = " \t keep me \r\n";
    EXPECT_FALSE(Agg::trimString(text));
    EXPECT_EQ(text, "keep me");
    text = "\t \n";
    EXPECT_TRUE(Agg::trimString(text));
}

TEST_F(Aggregator, SelectionAndDeletionReachEveryListHoldingThePost) {
    Fetch(true, statuses({{3, "cat one"}, {2, "cat two"}, {1, "dog"}}));
    zRecord* twitterOnly = agg.choosePostsFromSelectedSNS(Agg::kSNSTwitter);
    zRecord* found = agg.getSearchedPosts("cat");
    agg.setPostSelected("2", "Twitter", true, true);
    for (const zRecord* list : {(const zRecord*)twitterOnly, (const zRecord*)found, &agg.AllPosts()})
        for (const zRecord* e : list->ChildList())
            if (std::string(e->AsCString("post_id", "")) == "2") {
                EXPECT_TRUE(e->AsBool(Agg::kSelected, false));
                EXPECT_TRUE(e->AsBool(Agg::kDisplayed, false));
                EXPECT_TRUE(e->AsBool(Agg::kLive, false));
            }
    agg.setPostSelected("2", "Twitter", false, false);
    EXPECT_FALSE(agg.AllPosts().Child(1)->AsBool(Agg::kSelected, true));
    EXPECT_TRUE(agg.AllPosts().Child(1)->AsBool(Agg::kLive, false)) << "display flags only with alsoDisplay";

    agg.deletePost("2", "Facebook");
    EXPECT_EQ(agg.AllPosts().ChildCount(), 3) << "another origin removes nothing";
    agg.deletePost("2", "Twitter");
    EXPECT_EQ(Ids(agg.AllPosts()), (std::vector<std::string>{"3", "1"}));
    EXPECT_EQ(Ids(*twitterOnly), (std::vector<std::string>{"3", "1"}));
    EXPECT_EQ(Ids(*found), (std::vector<std::string>{"3"}));
}

TEST_F(Aggregator, SignInAnswersFollowTheFlagsAndOnlyTwitterHasAnAccount) {
    bool twitterOk = false, facebookOk = true;
    EXPECT_FALSE(agg.logIn(twitterOk, facebookOk));
    twitterOk = true;
    facebookOk = false;
    EXPECT_FALSE(agg.logIn(twitterOk, facebookOk)) << "Facebook is never signed in";
    EXPECT_TRUE(twitterOk);
    EXPECT_FALSE(facebookOk);
    EXPECT_FALSE(agg.tryLoggingInWithDifferentCredential(1, true));
    store.items.clear();
    SocialTimelineAggregator fresh;
    fresh.setUp(settings);
    twitterOk = facebookOk = true;
    EXPECT_FALSE(fresh.logIn(twitterOk, facebookOk)) << "no stored token";
    EXPECT_FALSE(twitterOk);
}

TEST_F(Aggregator, AFetchInProgressLeavesTheListsAndSettingsFreeForTheMainThread) {
    Fetch(true, statuses({{2, "old"}}));
    {
        std::lock_guard<std::mutex> hold(script.lock);
        script.hold = true;
        script.bodies.push_back(statuses({{3, "new"}}));
    }
    auto fetch = std::async(std::launch::async, [&] {
        bool tw = false, fb = false;
        agg.collectPosts(tw, fb, true);
        return tw;
    });
    {
        std::unique_lock<std::mutex> hold(script.lock);
        ASSERT_TRUE(script.changed.wait_for(hold, std::chrono::seconds(60), [&] { return script.inFetch; }))
            << "the fetch never reached the client";
    }
    // None of these wait for the fetch (a wait would never end: the fetch is held).
    EXPECT_EQ(agg.choosePostsFromSelectedSNS(Agg::kSNSAll)->ChildCount(), 1);
    agg.setPostSelected("2", "Twitter", true, false);
    EXPECT_FALSE(agg.tryLoggingInWithDifferentCredential(0, true)) << "the account is busy";
    zString name;
    EXPECT_FALSE(agg.finalizeAuthorization("123", name));
    zRecord changed(settings);
    changed.Child(0)->SetCString("username", "other");
    agg.setUp(changed);
    agg.deleteAllPosts();
    {
        std::lock_guard<std::mutex> hold(script.lock);
        script.hold = false;
    }
    script.changed.notify_all();
    ASSERT_EQ(fetch.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(fetch.get());
    EXPECT_EQ(Ids(agg.AllPosts()), (std::vector<std::string>{"3"}));
    // The start-over asked for while the fetch ran applies to the next one.
    Fetch(true, statuses({{4, "x"}}));
    EXPECT_EQ(script.calls.back(), "since= max=");
    EXPECT_STREQ(agg.Twitter().UserName(), "other");
}

} // namespace
