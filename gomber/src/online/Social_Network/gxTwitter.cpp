#include "gxTwitter.h"

#include "bJSON.h"
#include "zRecord.h"
#include "zString.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <strings.h>

namespace {

std::mutex gSettingsLock;
std::string gConsumerKey;
std::string gConsumerSecret;
std::function<gxTwitterClient*()> gFactory;

const char* const kKeySuffix = "_tw_token_key.txt";
const char* const kSecretSuffix = "_tw_token_secret.txt";

gxTwitterClient* make_client() {
    std::lock_guard<std::mutex> hold(gSettingsLock);
    return gFactory ? gFactory() : nullptr;
}

std::string trim(const char* text) {
    std::string s = text ? text : "";
    const char* blanks = " \t\r\n\f\v";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::string upper(std::string s) {
    return gxSocialNetwork::UpperCase(std::move(s));
}

// The member of the object (a child tagged with its key), or null.
const zRecord* member(const zRecord& record, const char* tag) {
    return gxSocialNetwork::TaggedChild(record, tag);
}

// A scalar member's text; null when missing or JSON null.
const char* value(const zRecord* record, const char* name) {
    const char* t = record ? record->AsCString(name, nullptr) : nullptr;
    return t && std::strcmp(t, "null") != 0 ? t : nullptr;
}

bool read_u64(const char* text, unsigned long long& out) {
    if (!text || !std::isdigit(static_cast<unsigned char>(*text))) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoull(text, &end, 10);
    return errno == 0 && end && *end == 0;
}

} // namespace

gxTwitter::gxTwitter() = default;
gxTwitter::~gxTwitter() = default;

void gxTwitter::SetConsumerCredentials(const char* key, const char* secret) {
    std::lock_guard<std::mutex> hold(gSettingsLock);
    gConsumerKey = key ? key : "";
    gConsumerSecret = secret ? secret : "";
}

void gxTwitter::SetClientFactory(std::function<gxTwitterClient*()> factory) {
    std::lock_guard<std::mutex> hold(gSettingsLock);
    gFactory = std::move(factory);
}

const char* gxTwitter::NewestID(int feed) const {
    return feed >= 0 && feed < 4 ? fNewest[feed].c_str() : "";
}

const char* gxTwitter::OlderThanID(int feed) const {
    return feed >= 0 && feed < 4 ? fOlderThan[feed].c_str() : "";
}

void gxTwitter::name_token_items() {
    setupOAuthFileNames(kKeySuffix, kSecretSuffix);
}

bool gxTwitter::tryLoggingIn(bool authorize) {
    name_token_items();
    if (!fClient) fClient.reset(make_client());
    return logIn(authorize);
}

bool gxTwitter::tryLoggingInWithDifferentCredential(bool authorize) {
    name_token_items();
    forget_token(fTokenKeyName);
    forget_token(fTokenSecretName);
    fClient.reset(make_client());
    return logIn(authorize);
}

bool gxTwitter::logIn(bool authorize) {
    if (!fClient) return false;
    {
        std::lock_guard<std::mutex> hold(gSettingsLock);
        fClient->setConsumerKey(gConsumerKey);
        fClient->setConsumerSecret(gConsumerSecret);
    }
    std::string key, secret;
    const bool hasKey = stored_token(fTokenKeyName, key);
    const bool hasSecret = stored_token(fTokenSecretName, secret);
    if (!hasKey && !hasSecret) {
        key = legacy_token(fTokenKeyName);
        secret = legacy_token(fTokenSecretName);
    }
    if (authorize) {
        std::string url;
        if (!fClient->oAuthRequestToken(url)) return false;
        open_in_browser(url.c_str());
        return true;
    }
    if (key.empty() || secret.empty()) return false;
    fClient->setOAuthTokenKey(key);
    fClient->setOAuthTokenSecret(secret);
    return true;
}

bool gxTwitter::finalizeAuthorization(const char* pin, zString& screenName) {
    if (!pin || !*pin || !fClient) return false;
    fClient->setOAuthPin(pin);
    if (!fClient->oAuthAccessToken()) return false;
    std::string key, secret, name;
    fClient->getOAuthTokenKey(key);
    fClient->getOAuthTokenSecret(secret);
    fClient->getOAuthScreenName(name);
    store_token(fTokenKeyName, key.c_str());
    store_token(fTokenSecretName, secret.c_str());
    screenName = name.c_str();
    return !name.empty();
}

void gxTwitter::clearAllSinceMaxValues() {
    for (int i = 0; i < 4; ++i) {
        fNewest[i].clear();
        fOlderThan[i].clear();
    }
}

int64_t gxTwitter::normalizeTime(const char* createdAt) {
    if (!createdAt) return 0;
    char weekday[16] = {0}, monthName[16] = {0};
    int day = 0, hours = 0, minutes = 0, seconds = 0, offsetHours = 0, offsetMinutes = 0, year = 0;
    // Field widths keep the names inside their buffers.
    const int read = std::sscanf(createdAt, "%15s %15s %2d %2d:%2d:%2d %3d%2d %4d", weekday, monthName, &day,
                                 &hours, &minutes, &seconds, &offsetHours, &offsetMinutes, &year);
    if (read != 9) return 0;
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (strcasecmp(monthName, kMonths[i]) == 0) month = i + 1;
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hours;
    t.tm_min = minutes;
    t.tm_sec = seconds;
    return int64_t(timegm(&t));
}

bool gxTwitter::is_own_post(const std::string& upperText) const {
    std::string user = fUserName;
    const size_t at = user.rfind('@');
    if (at != std::string::npos) user = user.substr(at + 1);
    if (user.empty()) return false; // no account: nothing is the user's own
    const std::string u = upper(user);
    const std::string forms[] = {"\"@" + u, "\xE2\x80\x9C@" + u, "RT \"@" + u, "RT \xE2\x80\x9C@" + u,
                                 "RT @" + u};
    for (const std::string& form : forms)
        if (upperText.compare(0, form.size(), form) == 0) return true;
    return false;
}

void gxTwitter::add_post(const zRecord& status) {
    const std::string text = trim(status.AsCString("text", ""));
    if (is_own_post(upper(text))) return;
    const zRecord* user = member(status, "user");
    zRecord* post = new zRecord();
    post->SetCString("id_str", value(&status, "id_str") ? value(&status, "id_str") : "");
    post->SetInt64("created_since1970", normalizeTime(value(&status, "created_at")));
    post->SetCString("text", convertHTTPEscapedCharsToNormalChars(text.c_str()).c_str());
    post->SetCString("name", value(user, "name") ? value(user, "name") : "");
    post->SetCString("screen_name", value(user, "screen_name") ? value(user, "screen_name") : "");
    post->SetCString("profile_image_url",
                     value(user, "profile_image_url") ? value(user, "profile_image_url") : "");
    post->SetCString("lang", value(&status, "lang") ? value(&status, "lang") : "");
    unsigned long long n = 0;
    post->SetUInt32("retweet_count", read_u64(value(&status, "retweet_count"), n) ? unsigned(n) : 0u);
    n = 0;
    post->SetUInt32("favorite_count", read_u64(value(&status, "favorite_count"), n) ? unsigned(n) : 0u);
    const char* offset = value(user, "utc_offset");
    post->SetInt32("utc_offset", offset ? std::atoi(offset) : 0);
    post->SetCString("time_zone", value(user, "time_zone") ? value(user, "time_zone") : "");
    post->SetCString("SNS Origin", "twitter");
    Posts().AddChild(post);
}

bool gxTwitter::refresh(bool newer, int& error) {
    Posts().RemoveAndDeleteAllChildren();
    const int feed = fFeedType;
    if (feed < kHomeTimeline || feed > kSearch) return false;
    if (feed == kSearch && fSearch.empty()) {
        error = kErrNoSearchText;
        return false;
    }
    if (!fClient) return false;
    const std::string since = newer ? fNewest[feed] : std::string();
    const std::string max = newer ? std::string() : fOlderThan[feed];
    bool sent = false;
    switch (feed) {
    case kHomeTimeline:
        sent = fClient->timelineHomeGet(since, max, kFetchCount, false, true, false);
        break;
    case kUserTimeline:
        sent = fClient->timelineUserGet(false, false, kFetchCount, "", false, since, max);
        break;
    case kFavorites:
        sent = fClient->favoriteGet(since, max, kFetchCount, "", false, false);
        break;
    default:
        sent = fClient->search(fSearch, "15", since, max, "", newer);
        break;
    }
    if (!sent) return false;
    std::string body;
    fClient->getLastWebResponse(body);
    zRecord answer;
    if (!bJSON::RecordFromUTF8(answer, body.c_str())) {
        // Not JSON: a failure of the service, never an empty success.
        error = kErrService;
        return false;
    }
    if (answer.ChildCount() == 0) return true;
    if (const zRecord* errors = member(answer, "errors")) {
        const zRecord* first = errors->ChildCount() > 0 ? errors->Child(0) : nullptr;
        const char* message = first ? first->AsCString("message", "") : "";
        error = strncasecmp(message, "Rate limit exceeded", 19) == 0 ? kErrRateLimit : kErrService;
        return false;
    }
    const zRecord* statuses = feed == kSearch ? member(answer, "statuses") : &answer;
    if (!statuses || statuses->ChildCount() == 0) return true;
    const bool wasEmpty = fNewest[feed].empty();
    const zRecord* newest = statuses->Child(0);
    const zRecord* oldest = statuses->Child(unsigned(statuses->ChildCount() - 1));
    if (newer || wasEmpty) {
        if (const char* id = value(newest, "id_str")) fNewest[feed] = id;
    }
    if (!newer || wasEmpty) {
        unsigned long long id = 0;
        if (read_u64(value(oldest, "id_str"), id) && id > 0) fOlderThan[feed] = std::to_string(id - 1);
    }
    for (const zRecord* status : statuses->ChildList())
        add_post(*status);
    return true;
}
