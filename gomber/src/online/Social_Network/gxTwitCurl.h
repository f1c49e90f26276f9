#pragma once

#include "Social_Network/gxOAuth1.h"
#include "Social_Network/gxTwitter.h"

#include <atomic>
#include <string>

// The Twitter client library: the service's REST API over HTTPS (libcurl)
// with every request signed by OAuth 1.0a HMAC-SHA1. Each call is one
// synchronous exchange with a time limit, made on the caller's thread; a call
// answers true when the exchange completed, whatever the HTTP status, and the
// body stays for getLastWebResponse. Tokens are never traced.
class gxTwitCurl : public gxTwitterClient {
public:
    // Bodies larger than this end the exchange as failed.
    static constexpr size_t kMaxBody = 16u << 20;

    // base: the service's address ("https://host[:port][/prefix]"), a setting
    // of the deployment; without one every request fails.
    explicit gxTwitCurl(std::string base);
    ~gxTwitCurl() override;

    // Time limits of every exchange: to connect, and overall (seconds).
    static void SetTimeouts(long connectSeconds, long totalSeconds);
    // Ends the exchange in progress (from any thread); the next one runs normally.
    void Abort() { fAbort = true; }

    void setConsumerKey(const std::string& key) override { fCredentials.consumerKey = key; }
    void setConsumerSecret(const std::string& secret) override { fCredentials.consumerSecret = secret; }
    void setOAuthTokenKey(const std::string& key) override { fCredentials.token = key; }
    void setOAuthTokenSecret(const std::string& secret) override { fCredentials.tokenSecret = secret; }
    bool oAuthRequestToken(std::string& authorizeUrl) override;
    void setOAuthPin(const std::string& pin) override { fPin = pin; }
    bool oAuthAccessToken() override;
    void getOAuthTokenKey(std::string& key) override { key = fCredentials.token; }
    void getOAuthTokenSecret(std::string& secret) override { secret = fCredentials.tokenSecret; }
    void getOAuthScreenName(std::string& name) override { name = fScreenName; }
    bool timelineHomeGet(const std::string& sinceId, const std::string& maxId, unsigned count, bool trimUser,
                         bool includeEntities, bool excludeReplies) override;
    bool timelineUserGet(bool trimUser, bool includeRetweets, unsigned count, const std::string& user,
                         bool isUserId, const std::string& sinceId, const std::string& maxId) override;
    bool favoriteGet(const std::string& sinceId, const std::string& maxId, unsigned count,
                     const std::string& user, bool isUserId, bool includeEntities) override;
    bool search(const std::string& query, const std::string& count, const std::string& sinceId,
                const std::string& maxId, const std::string& resultType, bool newer) override;
    void getLastWebResponse(std::string& body) override { body = fBody; }

    long LastStatus() const { return fStatus; }
    // When the service's request window opens again (its reset header, seconds since 1970), or 0.
    long long RateLimitReset() const { return fRateLimitReset; }

    // Bytes that are not UTF-8 become U+FFFD, so one bad post cannot spoil a page.
    static std::string RepairUTF8(const std::string& text);

private:
    bool exchange(const char* method, const std::string& path, const gxOAuth1::Params& query,
                  const gxOAuth1::Params& oauthExtra);
    bool get(const std::string& path, const gxOAuth1::Params& query) {
        return exchange("GET", path, query, {});
    }

    std::string fBase;
    gxOAuth1::Credentials fCredentials;
    std::string fRequestToken, fRequestSecret;
    std::string fPin;
    std::string fScreenName;
    std::string fBody;
    long fStatus = 0;
    long long fRateLimitReset = 0;
    std::atomic<bool> fAbort{false};
};
