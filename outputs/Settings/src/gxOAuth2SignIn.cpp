#include "gxOAuth2SignIn.h"

#include "keychain/Keychain.h"
#include "bJSON.h"
#include "bLauncher.h"
#include "cHttpSession.h"
#include "gxVidmoorSettings.h"
#include "zBase64.h"
#include "zBuffer.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zTrace.h"

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

gxOAuth2SignIn::BrowserOpener gOpener = nullptr;
std::atomic<int> gInteractiveTimeout{300};
// Seconds without progress of a token request.
constexpr int kTokenTimeout = 10;
// The most of a browser request that is read.
constexpr size_t kMaxRequest = 16384;

// --- SHA-256 (FIPS 180-4), for the PKCE challenge

struct Sha256 {
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    static uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
    void block(const uint8_t* p) {
        static const uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 |
                   p[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 =
                hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    std::string digest(const std::string& data) {
        std::string m = data;
        const uint64_t bits = uint64_t(data.size()) * 8;
        m += char(0x80);
        while (m.size() % 64 != 56)
            m += char(0);
        for (int i = 7; i >= 0; --i)
            m += char((bits >> (8 * i)) & 0xff);
        for (size_t i = 0; i < m.size(); i += 64)
            block(reinterpret_cast<const uint8_t*>(m.data() + i));
        std::string out;
        for (uint32_t v : h)
            for (int i = 3; i >= 0; --i)
                out += char((v >> (8 * i)) & 0xff);
        return out;
    }
};

std::string base64url(const std::string& bytes) {
    std::string out(size_t(Base64encode_len(int(bytes.size()))), '\0');
    Base64encode(&out[0], bytes.data(), int(bytes.size()));
    out.resize(std::strlen(out.c_str()));
    for (char& c : out)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    return out;
}

bool base64url_decode(std::string text, std::string& out) {
    for (char& c : text)
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (text.size() % 4)
        text += '=';
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) return false;
    out.assign(size_t(Base64decode_len(text.c_str())) + 1, '\0');
    const int n = Base64decode(&out[0], text.c_str());
    if (n < 0) return false;
    out.resize(size_t(n));
    return true;
}

std::string random_text(size_t bytes) {
    std::string raw(bytes, '\0');
    size_t got = 0;
    while (got < bytes) {
        const ssize_t n = getrandom(&raw[got], bytes - got, 0);
        if (n <= 0) break;
        got += size_t(n);
    }
    return base64url(raw);
}

std::string form_encode(const std::string& value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string percent_decode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Sends the whole reply and closes the connection.
void reply(int fd, const char* status, const std::string& body, const std::string& extra = {}) {
    const std::string head = std::string("HTTP/1.1 ") + status +
                             "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n" +
                             extra + "Content-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n";
    const std::string all = head + body;
    size_t sent = 0;
    while (sent < all.size()) {
        const ssize_t n = send(fd, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
    }
    close(fd);
}

// The request target of a browser request ("/?code=..."), read with a time
// limit; empty when the request is not a GET or does not arrive in time.
std::string read_target(int fd) {
    std::string request;
    char buffer[2048];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequest) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) return {};
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
    }
    if (request.compare(0, 4, "GET ") != 0) return {};
    const size_t end = request.find(' ', 4);
    if (end == std::string::npos) return {};
    return request.substr(4, end - 4);
}

const char* const kDonePage =
    "<html><body><div align=center>You are signed in. You may close this page.</div></body></html>";
const char* const kFailedPage =
    "<html><body><div align=center>The sign-in did not succeed. You may close this page.</div></body></html>";

} // namespace

// --------------------------------------------------------------------------- helpers

std::string gxOAuth2SignIn::SHA256Hex(const std::string& bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : Sha256().digest(bytes)) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::string gxOAuth2SignIn::ChallengeForVerifier(const std::string& verifier) {
    return base64url(Sha256().digest(verifier));
}

bool gxOAuth2SignIn::QueryValue(const std::string& target, const char* name, std::string& out) {
    const size_t q = target.find('?');
    if (q == std::string::npos || !name) return false;
    const std::string key = std::string(name) + "=";
    size_t at = q + 1;
    while (at <= target.size()) {
        size_t end = target.find('&', at);
        if (end == std::string::npos) end = target.size();
        const std::string pair = target.substr(at, end - at);
        if (pair.compare(0, key.size(), key) == 0) {
            out = percent_decode(pair.substr(key.size()));
            return true;
        }
        at = end + 1;
    }
    return false;
}

bool gxOAuth2SignIn::EmailFromIDToken(const std::string& idToken, std::string& email) {
    const size_t first = idToken.find('.');
    const size_t second = first == std::string::npos ? first : idToken.find('.', first + 1);
    if (second == std::string::npos) return false;
    std::string payload;
    if (!base64url_decode(idToken.substr(first + 1, second - first - 1), payload)) return false;
    zRecord claims;
    if (!bJSON::RecordFromUTF8(claims, payload.c_str())) return false;
    const char* value = claims.AsCString("email", nullptr);
    if (!value || !*value) return false;
    email = value;
    return true;
}

bool gxOAuth2SignIn::ParseTokenAnswer(const char* json, gxOAuth2Authorization& out) {
    zRecord answer;
    if (!json || !bJSON::RecordFromUTF8(answer, json)) return false;
    const char* access = answer.AsCString("access_token", "");
    if (!*access) return false;
    out.accessToken = access;
    // A renewal may answer without a new refresh token: the old one stays.
    if (const char* refresh = answer.AsCString("refresh_token", nullptr); refresh && *refresh)
        out.refreshToken = refresh;
    std::string email;
    if (EmailFromIDToken(answer.AsCString("id_token", ""), email)) out.email = email;
    return true;
}

// --------------------------------------------------------------------------- saved authorisation

bool gxOAuth2SignIn::LoadSaved(const Config& config, gxOAuth2Authorization& out) {
    std::string stored;
    if (config.clientID.empty() || !hkeychain::FindGenericPassword(config.itemName, config.clientID, stored))
        return false;
    zRecord saved;
    if (!bJSON::RecordFromUTF8(saved, stored.c_str())) return false;
    const char* refresh = saved.AsCString("refresh_token", "");
    if (!*refresh) return false;
    out.refreshToken = refresh;
    out.email = saved.AsCString("email", "");
    return true;
}

void gxOAuth2SignIn::RemoveSaved(const Config& config) {
    if (!config.clientID.empty()) hkeychain::DeleteGenericPassword(config.itemName, config.clientID);
}

bool gxOAuth2SignIn::Save(const Config& config, const gxOAuth2Authorization& authorization) {
    if (config.clientID.empty() || authorization.refreshToken.empty()) return false;
    zString token, email;
    bJSON::Encode(token, authorization.refreshToken.c_str());
    bJSON::Encode(email, authorization.email.c_str());
    const std::string json = std::string("{\"refresh_token\":\"") + token.Str() + "\",\"email\":\"" +
                             (email.Str() ? email.Str() : "") + "\"}";
    return hkeychain::SetGenericPassword(config.itemName, config.clientID, json);
}

// --------------------------------------------------------------------------- the sign-in

gxOAuth2SignIn::gxOAuth2SignIn(const Config& config) : fConfig(config) {}

gxOAuth2SignIn::~gxOAuth2SignIn() {
    fCancelled = true;
    if (fThread.joinable()) {
        if (fThread.get_id() == std::this_thread::get_id())
            fThread.detach();
        else
            fThread.join();
    }
}

void gxOAuth2SignIn::SetBrowserOpener(BrowserOpener opener) {
    gOpener = opener;
}

void gxOAuth2SignIn::SetInteractiveTimeout(int seconds) {
    gInteractiveTimeout = seconds;
}

void gxOAuth2SignIn::Cancel() {
    fCancelled = true;
    std::lock_guard<std::mutex> hold(fLock);
    if (fThread.joinable() && fThread.get_id() != std::this_thread::get_id()) fThread.join();
}

void gxOAuth2SignIn::finish(const gxOAuth2Authorization* authorization, int error) {
    Completion completion;
    std::swap(completion, fCompletion);
    if (completion) completion(authorization, error);
}

void gxOAuth2SignIn::AuthorizeSilently(const gxOAuth2Authorization& saved, Completion completion) {
    std::lock_guard<std::mutex> hold(fLock);
    fCompletion = std::move(completion);
    auto self = shared_from_this();
    fThread = std::thread([self, saved] { self->run_silent(saved); });
}

void gxOAuth2SignIn::ShowSignIn(bool keepSignedIn, Completion completion) {
    std::lock_guard<std::mutex> hold(fLock);
    fCompletion = std::move(completion);
    auto self = shared_from_this();
    fThread = std::thread([self, keepSignedIn] { self->run_interactive(keepSignedIn); });
}

bool gxOAuth2SignIn::post_form(const std::string& form, std::string& answer) {
    std::unique_ptr<cHttpSession> http(cHttpSession::Factory());
    if (!http) return false;
    zBuffer body;
    zRecord headers;
    headers.SetCString("Content-Type", "application/x-www-form-urlencoded");
    headers.SetCString("Accept", "application/json");
    http->Configure(cHttpSession::kPost, fConfig.tokenURL.c_str(), double(kTokenTimeout));
    if (http->Request_Begin(&body, &headers, form.data(), int(form.size())) != 0) {
        http->Request_End();
        return false;
    }
    while (!http->Request_IsComplete()) {
        if (fCancelled) {
            http->Request_Stop();
            http->Request_End();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int code = http->Response_StatusCode(nullptr);
    unsigned length = http->Request_ContentBytesRead();
    if (length > body.GetSize()) length = body.GetSize();
    const char* bytes = reinterpret_cast<const char*>(body.GetData());
    answer.assign(bytes ? bytes : "", bytes ? length : 0);
    http->Request_End();
    if (code != 0) zTrace::Default()->TraceNote("gxOAuth2SignIn> the token endpoint answered %d\n", code);
    return code == 0;
}

void gxOAuth2SignIn::run_silent(gxOAuth2Authorization saved) {
    const std::string form = "grant_type=refresh_token&refresh_token=" + form_encode(saved.refreshToken) +
                             "&client_id=" + form_encode(fConfig.clientID) +
                             "&client_secret=" + form_encode(fConfig.clientSecret);
    std::string answer;
    gxOAuth2Authorization renewed = saved;
    if (fCancelled) return finish(nullptr, kErrCancelled);
    if (!post_form(form, answer)) return finish(nullptr, fCancelled ? kErrCancelled : kErrToken);
    if (!ParseTokenAnswer(answer.c_str(), renewed)) return finish(nullptr, kErrToken);
    if (renewed.refreshToken != saved.refreshToken || renewed.email != saved.email) Save(fConfig, renewed);
    finish(&renewed, kOK);
}

int gxOAuth2SignIn::wait_for_code(int listener, int port, const std::string& authorizeURL,
                                  const std::string& state, std::string& code) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(gInteractiveTimeout.load());
    const std::string start = "http://127.0.0.1:" + std::to_string(port) + "/start";
    const BrowserOpener opener = gOpener;
    if ((opener ? opener(start.c_str()) : bLauncher::OpenURL(start.c_str())) != 0) return kErrSetup;
    while (!fCancelled) {
        if (std::chrono::steady_clock::now() >= deadline) return kErrTimeout;
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        const std::string target = read_target(fd);
        if (target == "/start") {
            // The browser's first page passes on to the provider.
            reply(fd, "302 Found", kInitialPage, "Location: " + authorizeURL + "\r\n");
            continue;
        }
        std::string answeredState, value;
        if (target.compare(0, 2, "/?") != 0 || !QueryValue(target, "state", answeredState) ||
            answeredState != state) {
            // Not the answer to this sign-in (another page, or a forged one).
            reply(fd, "404 Not Found", "");
            continue;
        }
        if (QueryValue(target, "code", value) && !value.empty()) {
            reply(fd, "200 OK", kDonePage);
            code = value;
            return kOK;
        }
        reply(fd, "200 OK", kFailedPage);
        return kErrDenied;
    }
    return kErrCancelled;
}

void gxOAuth2SignIn::run_interactive(bool keepSignedIn) {
    if (fConfig.authorizeURL.empty() || fConfig.tokenURL.empty() || fConfig.clientID.empty()) {
        zTrace::Default()->TraceNote("gxOAuth2SignIn> the sign-in addresses or client are not set\n");
        return finish(nullptr, kErrSetup);
    }
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listener >= 0) close(listener);
        return finish(nullptr, kErrSetup);
    }
    const int port = ntohs(address.sin_port);
    const std::string redirect = "http://127.0.0.1:" + std::to_string(port) + "/";
    const std::string verifier = random_text(48);
    const std::string state = random_text(24);
    const std::string url =
        fConfig.authorizeURL + (fConfig.authorizeURL.find('?') == std::string::npos ? "?" : "&") +
        "response_type=code&client_id=" + form_encode(fConfig.clientID) +
        "&redirect_uri=" + form_encode(redirect) + "&scope=" + form_encode(fConfig.scope) +
        "&state=" + state + "&code_challenge=" + ChallengeForVerifier(verifier) +
        "&code_challenge_method=S256&access_type=offline&prompt=consent";
    std::string code;
    const int waited = wait_for_code(listener, port, url, state, code);
    close(listener);
    if (waited != kOK) return finish(nullptr, waited);
    const std::string form =
        "grant_type=authorization_code&code=" + form_encode(code) + "&redirect_uri=" + form_encode(redirect) +
        "&client_id=" + form_encode(fConfig.clientID) +
        "&client_secret=" + form_encode(fConfig.clientSecret) + "&code_verifier=" + form_encode(verifier);
    std::string answer;
    gxOAuth2Authorization authorization;
    if (!post_form(form, answer)) return finish(nullptr, fCancelled ? kErrCancelled : kErrToken);
    if (!ParseTokenAnswer(answer.c_str(), authorization)) return finish(nullptr, kErrToken);
    if (keepSignedIn) Save(fConfig, authorization);
    finish(&authorization, kOK);
}

// --------------------------------------------------------------------------- the delegate

HVOAuth2CallbackController::HVOAuth2CallbackController(const zRecord& record, int observerID)
    : fKept(new zRecord(record)), fObserverID(observerID) {}

HVOAuth2CallbackController::~HVOAuth2CallbackController() = default;

void HVOAuth2CallbackController::AuthenticateOAuth2(zRecord& kept, const gxOAuth2Authorization* authorization,
                                                    int observerID) {
    auto* result = new zRecord();
    if (authorization) {
        result->SetInt32("error", 0);
        result->SetCString("OAuthAccessToken", authorization->accessToken.c_str());
        result->SetCString("OAuthRefreshToken", authorization->refreshToken.c_str());
        result->SetCString("username", authorization->email.c_str());
        result->SetBool("rememberCredentials", true);
    } else {
        result->SetInt32("error", 1);
    }
    kept.AddChild(result);
    zObserverHandler::PostNotification(observerID, new zRecord(kept), 0);
}

void HVOAuth2CallbackController::SheetCompletion(const gxOAuth2Authorization* authorization, int error) {
    // A sign-in ended by its client (a newer one, or the client going away) reports nothing.
    if (error != gxOAuth2SignIn::kErrCancelled)
        AuthenticateOAuth2(*fKept, error == gxOAuth2SignIn::kOK ? authorization : nullptr, fObserverID);
    fKept.reset();
}

void HVOAuth2CallbackController::SilentCompletion(const gxOAuth2Authorization* authorization, int error) {
    if (error != gxOAuth2SignIn::kOK) {
        // A saved authorisation that cannot be renewed is forgotten, so the
        // next sign-in asks the user.
        gxOAuth2SignIn::Config config;
        config.clientID = gxVidmoorSettings::Get(gxVidmoorSettings::kClientID);
        config.itemName = gxOAuth2SignIn::kKeychainItem;
        if (error == gxOAuth2SignIn::kErrCancelled) return;
        gxOAuth2SignIn::RemoveSaved(config);
        authorization = nullptr;
    }
    AuthenticateOAuth2(*fKept, authorization, fObserverID);
    fKept.reset();
}

std::shared_ptr<gxOAuth2SignIn> HVOAuth2CallbackController::Start(const zRecord& request, int observerID,
                                                                  bool useSaved) {
    gxOAuth2SignIn::Config config;
    config.authorizeURL = gxVidmoorSettings::Get(gxVidmoorSettings::kAuthorizeURL);
    config.tokenURL = gxVidmoorSettings::Get(gxVidmoorSettings::kTokenURL);
    config.clientID = gxVidmoorSettings::Get(gxVidmoorSettings::kClientID);
    config.clientSecret = gxVidmoorSettings::Get(gxVidmoorSettings::kClientSecret);
    config.scope = gxVidmoorSettings::Get(gxVidmoorSettings::kScope);
    config.itemName = gxOAuth2SignIn::kKeychainItem;
    auto controller = std::make_shared<HVOAuth2CallbackController>(request, observerID);
    auto signIn = std::make_shared<gxOAuth2SignIn>(config);
    if (useSaved) {
        gxOAuth2Authorization saved;
        if (gxOAuth2SignIn::LoadSaved(config, saved)) {
            signIn->AuthorizeSilently(saved, [controller](const gxOAuth2Authorization* a, int error) {
                controller->SilentCompletion(a, error);
            });
            return signIn;
        }
    } else {
        gxOAuth2SignIn::RemoveSaved(config);
    }
    signIn->ShowSignIn(true, [controller](const gxOAuth2Authorization* a, int error) {
        controller->SheetCompletion(a, error);
    });
    return signIn;
}
