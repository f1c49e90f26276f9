#include "Social_Network/gxTwitCurl.h"

#include "bJSON.h"
#include "zRecord.h"
#include "zTrace.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <strings.h>

namespace {

std::atomic<long> gConnectSeconds{15};
std::atomic<long> gTotalSeconds{60};

struct Transfer {
    std::string body;
    long long rateLimitReset = 0;
    bool tooLarge = false;
    const std::atomic<bool>* abort = nullptr;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->body.size() + n > gxTwitCurl::kMaxBody) {
        t->tooLarge = true;
        return 0; // ends the exchange
    }
    t->body.append(data, n);
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    static const char kReset[] = "x-rate-limit-reset:";
    if (n > sizeof kReset && strncasecmp(data, kReset, sizeof kReset - 1) == 0)
        t->rateLimitReset =
            std::strtoll(std::string(data + sizeof kReset - 1, n - (sizeof kReset - 1)).c_str(), nullptr, 10);
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->abort->load() ? 1 : 0;
}

std::string nonce() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out(32, 'a');
    for (char& c : out)
        c = kChars[random() % (sizeof kChars - 1)];
    return out;
}

// The value of a member of a form answer, or empty.
std::string form_value(const gxOAuth1::Params& form, const char* name) {
    for (const auto& p : form)
        if (p.first == name) return p.second;
    return std::string();
}

void add(gxOAuth1::Params& query, const char* name, const std::string& value) {
    if (!value.empty()) query.emplace_back(name, value);
}

// Whether the body is an object with an "errors" member.
bool has_errors(const std::string& body) {
    zRecord answer;
    if (!bJSON::RecordFromUTF8(answer, body.c_str())) return false;
    for (const zRecord* child : answer.ChildList())
        if (std::strcmp(child->AsCString(zRecord::kXMLTagID, ""), "errors") == 0) return true;
    return false;
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

} // namespace

gxTwitCurl::gxTwitCurl(std::string base) : fBase(std::move(base)) {
    static CurlGlobal global;
    while (!fBase.empty() && fBase.back() == '/')
        fBase.pop_back();
}

gxTwitCurl::~gxTwitCurl() = default;

void gxTwitCurl::SetTimeouts(long connectSeconds, long totalSeconds) {
    gConnectSeconds = connectSeconds > 0 ? connectSeconds : 15;
    gTotalSeconds = totalSeconds > 0 ? totalSeconds : 60;
}

std::string gxTwitCurl::RepairUTF8(const std::string& text) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        size_t length = 0;
        unsigned lowest = 0;
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            lowest = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            lowest = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            lowest = 0x10000;
        }
        unsigned cp = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        size_t k = 1;
        while (length && k < length && i + k < n && (p[i + k] & 0xC0) == 0x80) {
            cp = (cp << 6) | (p[i + k] & 0x3F);
            ++k;
        }
        if (length && k == length && cp >= lowest && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
            out.append(text, i, length);
            i += length;
        } else {
            out += kReplacement;
            i += k; // the lead byte and the continuation bytes read with it
        }
    }
    return out;
}

bool gxTwitCurl::exchange(const char* method, const std::string& path, const gxOAuth1::Params& query,
                          const gxOAuth1::Params& oauthExtra) {
    fBody.clear();
    fStatus = 0;
    fRateLimitReset = 0;
    fAbort = false;
    if (fBase.empty()) {
        zTrace::Default()->TraceNote("gxTwitCurl> no service address set\n");
        return false;
    }
    std::string url = fBase + path;
    for (size_t i = 0; i < query.size(); ++i)
        url += (i ? '&' : '?') + gxOAuth1::Encode(query[i].first) + '=' + gxOAuth1::Encode(query[i].second);
    const std::string authorization =
        "Authorization: " + gxOAuth1::AuthorizationHeader(method, url, oauthExtra, {}, fCredentials, nonce(),
                                                          std::to_string(std::time(nullptr)));
    CURL* easy = curl_easy_init();
    if (!easy) return false;
    Transfer transfer;
    transfer.abort = &fAbort;
    curl_slist* headers = curl_slist_append(nullptr, authorization.c_str());
    headers = curl_slist_append(headers, "Accept: application/json");
    // The tokens travel only over TLS; no redirect (a signature names one address).
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, gConnectSeconds.load());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, gTotalSeconds.load());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // A private deployment (or a test) names its authorities the way OpenSSL programs do.
    if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle && *bundle)
        curl_easy_setopt(easy, CURLOPT_CAINFO, bundle);
    if (std::strcmp(method, "POST") == 0) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
    }
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &fStatus);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    zTrace::Default()->TraceNote("gxTwitCurl> %s %s: %s, HTTP %ld, %zu bytes\n", method, path.c_str(),
                                 transfer.tooLarge ? "answer too large" : curl_easy_strerror(result), fStatus,
                                 transfer.body.size());
    if (result != CURLE_OK) return false;
    fBody = RepairUTF8(transfer.body);
    fRateLimitReset = transfer.rateLimitReset;
    // A refusal for too many requests is the rate limit, whatever its body says.
    if (fStatus == 429 && !has_errors(fBody))
        fBody = R"({"errors":[{"code":88,"message":"Rate limit exceeded"}]})";
    return true;
}

bool gxTwitCurl::oAuthRequestToken(std::string& authorizeUrl) {
    fCredentials.token.clear();
    fCredentials.tokenSecret.clear();
    if (!exchange("POST", "/oauth/request_token", {}, {{"oauth_callback", "oob"}}) || fStatus != 200)
        return false;
    const gxOAuth1::Params form = gxOAuth1::ParseForm(fBody);
    fRequestToken = form_value(form, "oauth_token");
    fRequestSecret = form_value(form, "oauth_token_secret");
    if (fRequestToken.empty() || fRequestSecret.empty()) return false;
    authorizeUrl = fBase + "/oauth/authorize?oauth_token=" + gxOAuth1::Encode(fRequestToken);
    return true;
}

bool gxTwitCurl::oAuthAccessToken() {
    if (fRequestToken.empty() || fPin.empty()) return false;
    fCredentials.token = fRequestToken;
    fCredentials.tokenSecret = fRequestSecret;
    const bool ok = exchange("POST", "/oauth/access_token", {}, {{"oauth_verifier", fPin}}) && fStatus == 200;
    const gxOAuth1::Params form = ok ? gxOAuth1::ParseForm(fBody) : gxOAuth1::Params();
    const std::string token = form_value(form, "oauth_token");
    const std::string secret = form_value(form, "oauth_token_secret");
    fCredentials.token.clear();
    fCredentials.tokenSecret.clear();
    fBody.clear(); // holds the secrets
    if (token.empty() || secret.empty()) return false;
    fCredentials.token = token;
    fCredentials.tokenSecret = secret;
    fScreenName = form_value(form, "screen_name");
    fRequestToken.clear();
    fRequestSecret.clear();
    return true;
}

bool gxTwitCurl::timelineHomeGet(const std::string& sinceId, const std::string& maxId, unsigned count,
                                 bool trimUser, bool includeEntities, bool excludeReplies) {
    gxOAuth1::Params q = {{"count", std::to_string(count)}};
    add(q, "since_id", sinceId);
    add(q, "max_id", maxId);
    if (trimUser) q.emplace_back("trim_user", "true");
    q.emplace_back("include_entities", includeEntities ? "true" : "false");
    if (excludeReplies) q.emplace_back("exclude_replies", "true");
    return get("/1.1/statuses/home_timeline.json", q);
}

bool gxTwitCurl::timelineUserGet(bool trimUser, bool includeRetweets, unsigned count, const std::string& user,
                                 bool isUserId, const std::string& sinceId, const std::string& maxId) {
    gxOAuth1::Params q = {{"count", std::to_string(count)}};
    add(q, isUserId ? "user_id" : "screen_name", user);
    add(q, "since_id", sinceId);
    add(q, "max_id", maxId);
    if (trimUser) q.emplace_back("trim_user", "true");
    q.emplace_back("include_rts", includeRetweets ? "true" : "false");
    return get("/1.1/statuses/user_timeline.json", q);
}

bool gxTwitCurl::favoriteGet(const std::string& sinceId, const std::string& maxId, unsigned count,
                             const std::string& user, bool isUserId, bool includeEntities) {
    gxOAuth1::Params q = {{"count", std::to_string(count)}};
    add(q, isUserId ? "user_id" : "screen_name", user);
    add(q, "since_id", sinceId);
    add(q, "max_id", maxId);
    q.emplace_back("include_entities", includeEntities ? "true" : "false");
    return get("/1.1/favorites/list.json", q);
}

bool gxTwitCurl::search(const std::string& query, const std::string& count, const std::string& sinceId,
                        const std::string& maxId, const std::string& resultType, bool) {
    gxOAuth1::Params q = {{"q", query}};
    add(q, "count", count);
    add(q, "since_id", sinceId);
    add(q, "max_id", maxId);
    add(q, "result_type", resultType);
    return get("/1.1/search/tweets.json", q);
}
