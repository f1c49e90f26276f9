#include "Social_Network/gxOAuth1.h"

#include "zBase64.h"
#include "zSHA1.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace gxOAuth1 {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void sha1(const std::string& a, const std::string& b, uint8_t out[SHA1HashSize]) {
    SHA1Context context;
    SHA1Reset(&context);
    SHA1Input(&context, reinterpret_cast<const uint8_t*>(a.data()), unsigned(a.size()));
    SHA1Input(&context, reinterpret_cast<const uint8_t*>(b.data()), unsigned(b.size()));
    SHA1Result(&context, out);
}

} // namespace

std::string Encode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string Decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

Params ParseForm(const std::string& form) {
    Params out;
    size_t at = 0;
    while (at <= form.size()) {
        size_t end = form.find('&', at);
        if (end == std::string::npos) end = form.size();
        const std::string pair = form.substr(at, end - at);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            if (eq == std::string::npos)
                out.emplace_back(Decode(pair), std::string());
            else
                out.emplace_back(Decode(pair.substr(0, eq)), Decode(pair.substr(eq + 1)));
        }
        at = end + 1;
    }
    return out;
}

std::string BaseURL(const std::string& url) {
    std::string rest = url.substr(0, url.find_first_of("?#"));
    const size_t schemeEnd = rest.find("://");
    if (schemeEnd == std::string::npos) return rest;
    const std::string scheme = lower(rest.substr(0, schemeEnd));
    const size_t hostStart = schemeEnd + 3;
    size_t pathStart = rest.find('/', hostStart);
    if (pathStart == std::string::npos) pathStart = rest.size();
    std::string authority = lower(rest.substr(hostStart, pathStart - hostStart));
    // A user part never belongs in the base.
    if (const size_t atSign = authority.rfind('@'); atSign != std::string::npos)
        authority = authority.substr(atSign + 1);
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443") || port.empty())
            authority.resize(colon);
    }
    std::string path = rest.substr(pathStart);
    if (path.empty()) path = "/";
    return scheme + "://" + authority + path;
}

std::string SignatureBase(const std::string& method, const std::string& url, const Params& params) {
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(params.size());
    for (const auto& p : params)
        if (p.first != "oauth_signature") encoded.emplace_back(Encode(p.first), Encode(p.second));
    std::sort(encoded.begin(), encoded.end());
    std::string normalised;
    for (const auto& p : encoded) {
        if (!normalised.empty()) normalised += '&';
        normalised += p.first + '=' + p.second;
    }
    std::string upperMethod = method;
    for (char& c : upperMethod)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return upperMethod + '&' + Encode(BaseURL(url)) + '&' + Encode(normalised);
}

std::string HmacSha1Base64(const std::string& key, const std::string& text) {
    constexpr size_t kBlock = 64;
    std::string k = key;
    if (k.size() > kBlock) {
        uint8_t digest[SHA1HashSize];
        sha1(k, std::string(), digest);
        k.assign(reinterpret_cast<const char*>(digest), SHA1HashSize);
    }
    k.resize(kBlock, '\0');
    std::string inner(kBlock, '\0'), outer(kBlock, '\0');
    for (size_t i = 0; i < kBlock; ++i) {
        inner[i] = char(k[i] ^ 0x36);
        outer[i] = char(k[i] ^ 0x5c);
    }
    uint8_t innerDigest[SHA1HashSize], mac[SHA1HashSize];
    sha1(inner, text, innerDigest);
    sha1(outer, std::string(reinterpret_cast<const char*>(innerDigest), SHA1HashSize), mac);
    std::string out(size_t(Base64encode_len(SHA1HashSize)), '\0');
    const int written = Base64encode(out.data(), reinterpret_cast<const char*>(mac), SHA1HashSize);
    out.resize(written > 0 ? size_t(written - 1) : 0);
    return out;
}

std::string AuthorizationHeader(const std::string& method, const std::string& url, const Params& extra,
                                const Params& body, const Credentials& credentials, const std::string& nonce,
                                const std::string& timestamp) {
    Params oauth = {{"oauth_consumer_key", credentials.consumerKey},
                    {"oauth_nonce", nonce},
                    {"oauth_signature_method", "HMAC-SHA1"},
                    {"oauth_timestamp", timestamp},
                    {"oauth_version", "1.0"}};
    if (!credentials.token.empty()) oauth.emplace_back("oauth_token", credentials.token);
    oauth.insert(oauth.end(), extra.begin(), extra.end());
    Params all = oauth;
    const size_t query = url.find('?');
    if (query != std::string::npos) {
        const Params q = ParseForm(url.substr(query + 1, url.find('#', query) - query - 1));
        all.insert(all.end(), q.begin(), q.end());
    }
    all.insert(all.end(), body.begin(), body.end());
    const std::string key = Encode(credentials.consumerSecret) + '&' + Encode(credentials.tokenSecret);
    oauth.emplace_back("oauth_signature", HmacSha1Base64(key, SignatureBase(method, url, all)));
    std::sort(oauth.begin(), oauth.end());
    std::string header = "OAuth ";
    for (size_t i = 0; i < oauth.size(); ++i) {
        if (i) header += ", ";
        header += Encode(oauth[i].first) + "=\"" + Encode(oauth[i].second) + '"';
    }
    return header;
}

} // namespace gxOAuth1
