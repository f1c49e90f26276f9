#pragma once

#include "gxSocialNetwork.h"

#include <cstdint>
#include <functional>
#include <memory>

// The calls the Twitter client makes into the Twitter client library (HTTP
// and OAuth 1.0a signing are the library's own). Texts are byte strings.
class gxTwitterClient {
public:
    virtual ~gxTwitterClient() = default;
    virtual void setConsumerKey(const std::string& key) = 0;
    virtual void setConsumerSecret(const std::string& secret) = 0;
    virtual void setOAuthTokenKey(const std::string& key) = 0;
    virtual void setOAuthTokenSecret(const std::string& secret) = 0;
    virtual bool oAuthRequestToken(std::string& authorizeUrl) = 0;
    virtual void setOAuthPin(const std::string& pin) = 0;
    virtual bool oAuthAccessToken() = 0;
    virtual void getOAuthTokenKey(std::string& key) = 0;
    virtual void getOAuthTokenSecret(std::string& secret) = 0;
    virtual void getOAuthScreenName(std::string& name) = 0;
    virtual bool timelineHomeGet(const std::string& sinceId, const std::string& maxId, unsigned count,
                                 bool trimUser, bool includeEntities, bool excludeReplies) = 0;
    virtual bool timelineUserGet(bool trimUser, bool includeRetweets, unsigned count, const std::string& user,
                                 bool isUserId, const std::string& sinceId, const std::string& maxId) = 0;
    virtual bool favoriteGet(const std::string& sinceId, const std::string& maxId, unsigned count,
                             const std::string& user, bool isUserId, bool includeEntities) = 0;
    virtual bool search(const std::string& query, const std::string& count, const std::string& sinceId,
                        const std::string& maxId, const std::string& resultType, bool newer) = 0;
    virtual void getLastWebResponse(std::string& body) = 0;
};

// The Twitter client: OAuth PIN sign-in with the account token kept between
// runs, and one of four feeds fetched newer or older than what was seen,
// each status becoming a flat post record. No lock: calls must not overlap.
class gxTwitter : public gxSocialNetwork {
public:
    enum eFeed : int32_t { kHomeTimeline = 0, kUserTimeline = 1, kFavorites = 2, kSearch = 3 };
    enum eError : int { kErrRateLimit = 10, kErrNoSearchText = 11, kErrService = 20 };
    static constexpr unsigned kFetchCount = 50;

    gxTwitter();
    ~gxTwitter() override;

    bool tryLoggingIn(bool authorize) override;
    bool tryLoggingInWithDifferentCredential(bool authorize) override;
    bool logIn(bool authorize) override;
    bool finalizeAuthorization(const char* pin, zString& screenName) override;

    // Fetches newer (true) or older posts of the feed into the posts; false
    // on failure, with the error number set for failures Twitter reported.
    bool refresh(bool newer, int& error);
    void clearAllSinceMaxValues();
    // A status's "created_at" ("Wed Aug 27 13:08:45 +0000 2008") as seconds
    // since 1970, read as UTC; 0 for a text not of that form.
    static int64_t normalizeTime(const char* createdAt);

    void SetFeedType(int32_t feed) { fFeedType = feed; }
    int32_t FeedType() const { return fFeedType; }
    void SetSearchString(const char* text) { fSearch = text ? text : ""; }
    const char* NewestID(int feed) const;
    const char* OlderThanID(int feed) const;

    // The application's consumer key and secret (settings of the deployment).
    static void SetConsumerCredentials(const char* key, const char* secret);
    // Makes the library client (none installed: sign-in and fetches fail).
    static void SetClientFactory(std::function<gxTwitterClient*()> factory);

private:
    void name_token_items();
    void add_post(const zRecord& status);
    bool is_own_post(const std::string& upperText) const;

    int32_t fFeedType = kHomeTimeline;
    std::string fSearch;
    std::string fNewest[4];
    std::string fOlderThan[4];
    std::unique_ptr<gxTwitterClient> fClient;
};
