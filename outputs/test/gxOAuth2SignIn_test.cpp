// The OAuth 2.0 sign-in: a scripted browser walks the loopback redirect, a
// Python token endpoint checks the PKCE proof and the client, and the result
// records reach the observer; renewal of the saved authorisation and the ways
// a sign-in fails.
#include "gxDestinationTestSupport.h"
#include "silent_test_support.h"

#include "gxOAuth2SignIn.h"
#include "gxVidmoorSettings.h"
#include "keychain/Keychain.h"
#include "zRecord.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace {

const char kTokenScript[] = R"PY(
import http.server, sys, os, json, urllib.parse, hashlib, base64
folder = sys.argv[1]
def b64(b): return base64.urlsafe_b64encode(b).decode().rstrip("=")
def idtoken(email): return "h." + b64(json.dumps({"email": email}).encode()) + ".s"
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        f = {k: v[0] for k, v in urllib.parse.parse_qs(self.rfile.read(n).decode()).items()}
        with open(os.path.join(folder, "token.log"), "a") as log: log.write(json.dumps(f) + "\n")
        ok = f.get("client_id") == "cid.apps" and f.get("client_secret") == "s3cr3t-value"
        answer = None
        if ok and f.get("grant_type") == "authorization_code" and f.get("code") == "the-code":
            challenge = open(os.path.join(folder, "challenge")).read()
            if b64(hashlib.sha256(f.get("code_verifier", "").encode()).digest()) == challenge:
                answer = {"access_token": "acc-1", "refresh_token": "ref-1", "id_token": idtoken("ann@example.org")}
        if ok and f.get("grant_type") == "refresh_token" and f.get("refresh_token") == "ref-1":
            answer = {"access_token": "acc-2"}
        body = json.dumps(answer if answer else {"error": "invalid_grant"}).encode()
        self.send_response(200 if answer else 400)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
server = http.server.HTTPServer(("127.0.0.1", 0), H)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

class TokenServer {
public:
    explicit TokenServer(const std::filesystem::path& folder) : fDir(folder) {
        std::filesystem::create_directories(fDir);
        std::ofstream(fDir / "token.py") << kTokenScript;
        int out[2];
        if (pipe(out) != 0) return;
        fPid = fork();
        if (fPid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("python3", "python3", (fDir / "token.py").c_str(), fDir.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[32] = {0};
        if (!in || !fgets(line, sizeof line, in))
            ADD_FAILURE() << "python3 could not start the token endpoint";
        if (in) fclose(in);
        fPort = std::atoi(line);
    }
    ~TokenServer() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(fPort) + "/token"; }
    std::filesystem::path fDir;

private:
    pid_t fPid = -1;
    int fPort = 0;
};

// A GET to the loopback port; the whole answer (head and body).
std::string http_get(int port, const std::string& target) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return {};
    }
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, size_t(n));
    close(fd);
    return answer;
}

// What the scripted browser does with the provider's page.
enum class Browser { Consent, ForgedThenConsent, Deny, Idle, Broken };
std::atomic<Browser> gBrowser{Browser::Consent};
std::filesystem::path gFolder;
std::thread gBrowserThread;
std::string gLocation;

int scripted_browser(const char* url) {
    if (gBrowser == Browser::Broken) return -1;
    const std::string start = url;
    gBrowserThread = std::thread([start] {
        if (gBrowser == Browser::Idle) return;
        const int port = std::atoi(start.substr(start.rfind(':') + 1).c_str());
        const std::string first = http_get(port, "/start");
        const size_t at = first.find("Location: ");
        if (at == std::string::npos) return;
        gLocation = first.substr(at + 10, first.find("\r\n", at) - at - 10);
        std::string state, challenge, redirect;
        gxOAuth2SignIn::QueryValue(gLocation, "state", state);
        gxOAuth2SignIn::QueryValue(gLocation, "code_challenge", challenge);
        std::ofstream(gFolder / "challenge") << challenge;
        if (gBrowser == Browser::ForgedThenConsent) {
            EXPECT_NE(http_get(port, "/?code=evil&state=guess").find("404"), std::string::npos);
        }
        if (gBrowser == Browser::Deny)
            http_get(port, "/?error=access_denied&state=" + state);
        else
            http_get(port, "/?code=the-code&state=" + state);
    });
    return 0;
}

class OAuth2SignInTest : public testing::Test {
protected:
    void SetUp() override {
        gFolder = home.dir / "token";
        server = std::make_unique<TokenServer>(gFolder);
        gxVidmoorSettings::Set(gxVidmoorSettings::kAuthorizeURL, "https://accounts.example/authorize");
        gxVidmoorSettings::Set(gxVidmoorSettings::kTokenURL, server->url().c_str());
        gxVidmoorSettings::Set(gxVidmoorSettings::kClientID, "cid.apps");
        gxVidmoorSettings::Set(gxVidmoorSettings::kClientSecret, "s3cr3t-value");
        gxVidmoorSettings::Set(gxVidmoorSettings::kScope, "https://scope.example/live");
        gxOAuth2SignIn::SetBrowserOpener(scripted_browser);
        gxOAuth2SignIn::SetInteractiveTimeout(20);
    }
    void TearDown() override {
        if (gBrowserThread.joinable()) gBrowserThread.join();
        gxOAuth2SignIn::SetBrowserOpener(nullptr);
        gxOAuth2SignIn::SetInteractiveTimeout(300);
        gxVidmoorSettings::Reset();
    }
    // Signs in and waits for the result record.
    zRecord SignIn(bool useSaved) {
        const size_t before = collector.Count();
        zRecord request;
        request.SetUInt32(zRecord::kWhatID, z4CC("oAu2"));
        auto signIn = HVOAuth2CallbackController::Start(request, collector.ObserverID(), useSaved);
        EXPECT_TRUE(collector.WaitFor(before + 1, 30));
        if (gBrowserThread.joinable()) gBrowserThread.join();
        zRecord message(collector.Message(before));
        EXPECT_EQ(message.AsUInt32(zRecord::kWhatID, 0), z4CC("oAu2"));
        EXPECT_EQ(message.ChildCount(), 1);
        return message.ChildCount() ? zRecord(*message.Child(0)) : zRecord();
    }
    gxOAuth2SignIn::Config config() const {
        gxOAuth2SignIn::Config c;
        c.clientID = "cid.apps";
        c.itemName = gxOAuth2SignIn::kKeychainItem;
        return c;
    }

    destination_test::PrivateHome home;
    std::unique_ptr<TokenServer> server;
    silenttest::Collector collector;
};

TEST_F(OAuth2SignInTest, TheBrowserSignInProvesItsVerifierAndKeepsTheAuthorisationInTheKeychain) {
    for (Browser browser : {Browser::Consent, Browser::ForgedThenConsent}) {
        SCOPED_TRACE(int(browser));
        gBrowser = browser;
        const zRecord result = SignIn(false);
        EXPECT_EQ(result.AsInt32("error", -9), 0);
        EXPECT_STREQ(result.AsCString("OAuthAccessToken", ""), "acc-1");
        EXPECT_STREQ(result.AsCString("OAuthRefreshToken", ""), "ref-1");
        EXPECT_STREQ(result.AsCString("username", ""), "ann@example.org");
        EXPECT_TRUE(result.AsBool("rememberCredentials", false));
        std::string state;
        EXPECT_TRUE(gxOAuth2SignIn::QueryValue(gLocation, "redirect_uri", state));
        EXPECT_EQ(state.rfind("http://127.0.0.1:", 0), 0u) << state;
        EXPECT_EQ(gLocation.rfind("https://accounts.example/authorize?", 0), 0u) << gLocation;
        EXPECT_NE(gLocation.find("code_challenge_method=S256"), std::string::npos);
        EXPECT_EQ(gLocation.find("s3cr3t-value"), std::string::npos)
            << "the secret never goes to the browser";
    }
    gxOAuth2Authorization saved;
    ASSERT_TRUE(gxOAuth2SignIn::LoadSaved(config(), saved));
    EXPECT_EQ(saved.refreshToken, "ref-1");
    EXPECT_EQ(saved.email, "ann@example.org");

    // The saved authorisation is renewed without the browser.
    gBrowser = Browser::Broken;
    const zRecord renewed = SignIn(true);
    EXPECT_EQ(renewed.AsInt32("error", -9), 0);
    EXPECT_STREQ(renewed.AsCString("OAuthAccessToken", ""), "acc-2");
    EXPECT_STREQ(renewed.AsCString("OAuthRefreshToken", ""), "ref-1") << "the old refresh token stays";
    EXPECT_STREQ(renewed.AsCString("username", ""), "ann@example.org");
}

TEST_F(OAuth2SignInTest, AFailedSignInAnswersErrorOneAndAnUnrenewableAuthorisationIsForgotten) {
    const struct {
        Browser browser;
        bool useSaved;
        const char* savedRefresh; // put in the keychain first; null: none
        bool savedAfter;
    } cases[] = {
        {Browser::Deny, false, nullptr, false},
        {Browser::Broken, false, nullptr, false},
        {Browser::Idle, false, nullptr, false},
        // A refresh token the endpoint refuses: forgotten, so the next sign-in asks the user.
        {Browser::Broken, true, "stale", false},
        // Signing in on purpose first removes what was saved.
        {Browser::Deny, false, "ref-1", false},
    };
    gxOAuth2SignIn::SetInteractiveTimeout(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.browser));
        gBrowser = c.browser;
        if (c.savedRefresh) {
            gxOAuth2Authorization saved;
            saved.refreshToken = c.savedRefresh;
            ASSERT_TRUE(gxOAuth2SignIn::Save(config(), saved));
        }
        const zRecord result = SignIn(c.useSaved);
        EXPECT_EQ(result.AsInt32("error", -9), 1);
        EXPECT_FALSE(result.ExistsName("OAuthAccessToken"));
        gxOAuth2Authorization left;
        EXPECT_EQ(gxOAuth2SignIn::LoadSaved(config(), left), c.savedAfter);
    }
}

TEST(OAuth2SignInParts, DigestsChallengesQueriesAndTokenAnswers) {
    EXPECT_EQ(gxOAuth2SignIn::SHA256Hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(gxOAuth2SignIn::SHA256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(gxOAuth2SignIn::SHA256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(gxOAuth2SignIn::SHA256Hex(std::string(1000, 'a')),
              "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
    // Base64url without padding, as Python's hashlib and base64 give it.
    EXPECT_EQ(gxOAuth2SignIn::ChallengeForVerifier("dBjftJeZ4CVP-mJ92K9fZqDvyN5mGz3tKZUlQ0eBwVQ"),
              "Kbr8zZKs5mfFrTHXbU1WQ2uEsdyDtepAjlu1J0vyAQM");

    const struct {
        const char* target;
        const char* name;
        bool found;
        const char* value;
    } queries[] = {
        {"/?code=a%2Fb+c&state=s", "code", true, "a/b c"},
        {"/?state=s&code=x", "code", true, "x"},
        {"/?xcode=1", "code", false, ""},
        {"/", "code", false, ""},
        {"/?code=%zz", "code", true, "%zz"},
        {"/?code=", "code", true, ""},
    };
    for (const auto& q : queries) {
        std::string value;
        EXPECT_EQ(gxOAuth2SignIn::QueryValue(q.target, q.name, value), q.found) << q.target;
        if (q.found) {
            EXPECT_EQ(value, q.value) << q.target;
        }
    }

    const struct {
        const char* json;
        bool ok;
        const char* email;
    } answers[] = {
        {R"({"access_token":"a","refresh_token":"r","id_token":"h.eyJlbWFpbCI6ImJAZXhhbXBsZS5vcmcifQ.s"})",
         true, "b@example.org"},
        {R"({"access_token":"a","id_token":"not-a-token"})", true, ""},
        {R"({"access_token":"a","id_token":"h.!!!.s"})", true, ""},
        {R"({"error":"invalid_grant"})", false, ""},
        {R"({"access_token":)", false, ""},
        {"", false, ""},
    };
    for (const auto& a : answers) {
        gxOAuth2Authorization out;
        EXPECT_EQ(gxOAuth2SignIn::ParseTokenAnswer(a.json, out), a.ok) << a.json;
        EXPECT_EQ(out.email, a.email) << a.json;
    }
}

} // namespace
