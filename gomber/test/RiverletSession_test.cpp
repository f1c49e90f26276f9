// The streaming service's requests against a Python stand-in of its API on
// loopback (the login over TLS with a certificate of the test's own
// authority, the rest in plain HTTP on the same port), what its answers and
// failures become, and the account session that the answers fill.
#include <gtest/gtest.h>

#include "RiverletSession.h"
#include "bJSON.h"
#include "eDialog.h"
#include "gxApp.h"
#include "gxRiverletAPI.h"
#include "moOutputAccessor.h"
#include "silent_test_support.h"
#include "zBuffer.h"
#include "zBufferStream.h"
#include "zKeyValueRecord.h"
#include "zRecord.h"
#include "zString.h"
#include "zTrace.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using silenttest::Collector;

class RiverletBootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
};
testing::Environment* const gRiverletBootEnv = testing::AddGlobalTestEnvironment(new RiverletBootEnv);

constexpr unsigned kLogin = z4CC("chLs");
constexpr unsigned kServer = z4CC("curm");
constexpr unsigned kEvents = z4CC("evLs");
constexpr unsigned kRefresh = z4CC("rfrS");
constexpr unsigned kLogout = z4CC("lgoS");

// Answers as the service does, keyed by the request's method and members.
// Plain and TLS connections share the port: a connection whose first byte
// opens a TLS handshake is wrapped. Every request is logged as
// "<tls|plain> <method> <User-Agent> <JSON as received>".
const char kStandIn[] = R"PY(
import http.server, socketserver, socket, ssl, sys, os, json, time, urllib.parse
folder = sys.argv[1]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))

def login(p):
    user, password = p.get("userName"), p.get("password")
    if password == "wrong":
        return {"success": False, "error": {"code": "E_AUTHENTICATION_FAILED", "message": "no"}}
    if user == "two":
        return {"success": True, "sessionId": "S2", "userId": "U2",
                "channels": [{"channelCode": "c1", "title": "First"}, {"channelCode": "c2", "title": "Second"}]}
    if user == "oddtypes":
        return {"success": True, "sessionId": 12, "userId": None, "channels": "none"}
    return {"success": True, "sessionId": "S1", "userId": "U7",
            "channels": [{"channelCode": "c1", "title": "Only \u00e9", "extra": {"a": 1}}]}

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass
    def send(self, status, body, length=None):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(length if length is not None else len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
    def do_GET(self):
        parts = self.path.split("/")
        method = parts[2] if len(parts) > 2 else ""
        raw = urllib.parse.unquote(parts[3]) if len(parts) > 3 else ""
        tls = "tls" if isinstance(self.connection, ssl.SSLSocket) else "plain"
        with open(os.path.join(folder, "requests.log"), "a") as f:
            f.write("%s %s %s %s\n" % (tls, method, self.headers.get("User-Agent", "-"), raw))
        try:
            p = json.loads(raw)
        except Exception:
            return self.send(400, b"bad request")
        how = p.get("userName", "") if method.endswith("getChannelsByLogin") else p.get("channelCode", "")
        if how == "broken": return self.send(200, b"{\"success\":tru")
        if how == "array": return self.send(200, b"[1,2,3]")
        if how == "plain": return self.send(200, b"Service down")
        if how == "status500": return self.send(500, b"{\"success\":false}")
        if how == "nonested": return self.send(200, b"{\"success\":false}")
        if how == "othercode": return self.send(200, b"{\"success\":false,\"error\":{\"code\":\"E_INVALID_SESSION\"}}")
        if how == "cut":
            self.send(200, b"{\"success\":true,", length=5000)
            time.sleep(0.2)
            self.close_connection = True
            return
        if how == "slow":
            time.sleep(9)
            return self.send(200, b"{\"success\":true}")
        if method == "Broadcaster.getChannelsByLogin": answer = login(p)
        elif method == "Broadcaster.getServer":
            answer = {"success": True, "serverUrl": "rtmp://media.example/broadcaster/" + p["channelCode"]}
        elif method == "Broadcaster.getAvailableEventsOfUser":
            answer = {"success": True, "events": [{"channelId": "c2", "list": [{"eventId": "e5", "name": "Cup"}]},
                                                  {"channelId": "c1", "list": [{"eventId": "e1", "name": "Final"},
                                                                               {"eventId": "e2", "name": "Next"}]}]}
        elif method in ("Broadcaster.refreshSession", "Broadcaster.logout"): answer = {"success": True}
        else: return self.send(404, b"{}")
        self.send(200, json.dumps(answer).encode())

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    def finish_request(self, request, address):
        try:
            if request.recv(1, socket.MSG_PEEK) == b"\x16":
                request = context.wrap_socket(request, server_side=True)
            self.RequestHandlerClass(request, address, self)
        except (OSError, ssl.SSLError):
            pass
        finally:
            try: request.close()
            except OSError: pass
server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : fName(name) {
        if (const char* old = getenv(name)) {
            fHad = true;
            fOld = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (fHad)
            setenv(fName, fOld.c_str(), 1);
        else
            unsetenv(fName);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* fName;
    std::string fOld;
    bool fHad = false;
};

class RiverletService : public testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/riverlet_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        sDir = new std::string(tmpl);
        const std::string script =
            "cd '" + *sDir +
            "' && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=HalvaneTestCA "
            "-keyout ca.key -out ca.pem 2>/dev/null && "
            "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr "
            "2>/dev/null && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile "
            "ext.cnf "
            "-out server.pem 2>/dev/null";
        ASSERT_EQ(std::system(script.c_str()), 0) << "openssl is needed to make the test certificates";
        std::ofstream(*sDir + "/server.py") << kStandIn;
    }
    static void TearDownTestSuite() {
        if (sDir) fs::remove_all(*sDir);
        delete sDir;
        sDir = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(sDir, nullptr);
        fs::remove(*sDir + "/requests.log");
        certificates = std::make_unique<ScopedEnv>("SSL_CERT_FILE", *sDir + "/ca.pem");
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("python3", "python3", (*sDir + "/server.py").c_str(), sDir->c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[32] = {0};
        ASSERT_TRUE(in && fgets(line, sizeof line, in)) << "python3 could not start the service stand-in";
        fclose(in);
        port = std::atoi(line);
        gxRiverletAPI::SetAPIHost(("127.0.0.1:" + std::to_string(port)).c_str());
    }
    void TearDown() override {
        gxRiverletAPI::SetAPIHost(nullptr);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        certificates.reset();
    }
    std::string log() const {
        std::ifstream in(*sDir + "/requests.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The next answer, parsed: whether it succeeded, the keys it left.
    struct Outcome {
        bool ok;
        std::string message, informative;
        zRecord answer;
    };
    void outcome(size_t index, unsigned what, Outcome& o) {
        ASSERT_TRUE(collector.WaitFor(index + 1, 30));
        zRecord& m = collector.Message(index);
        EXPECT_EQ(unsigned(m.AsInt32(zRecord::kWhatID, 0)), what);
        eDialogOptions options(0, "untouched", "untouched", false);
        o.ok = gxRiverletAPI::ParseResponse(m, o.answer, options);
        o.message = options.message.Str();
        o.informative = options.informative.Str();
    }

    static std::string* sDir;
    std::unique_ptr<ScopedEnv> certificates;
    pid_t pid = -1;
    int port = 0;
    Collector collector;
};
std::string* RiverletService::sDir = nullptr;

TEST(RiverletRequests, BodiesAreCompactJSONObjectsInTheURL) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> vars;
        const char* json;
    } cases[] = {
        {{{"brandId", "1"}, {"userName", "ann"}, {"password", "p\"w/\\x"}},
         R"({"brandId":"1","userName":"ann","password":"p\"w\/\\x"})"},
        {{{"empty", ""}, {"sessionId", "S1"}}, R"({"sessionId":"S1"})"}, // no comma before the first member
        {{{"a", ""}, {"b", ""}}, "{}"},
        {{{"name", "Zo\xC3\xAB \xE2\x82\xAC"}}, R"({"name":"Zo\u00EB \u20AC"})"},
    };
    for (const Case& c : cases) {
        zRecord params;
        for (const auto& v : c.vars)
            params.SetCString(v.first, v.second);
        zString json;
        EXPECT_STREQ(gxRiverletAPI::BuildJSONObject(json, params), c.json);
    }
    zRecord params;
    params.SetCString("userId", "U 7&x");
    zString url;
    EXPECT_STREQ(gxRiverletAPI::BuildRequestURL(url, "http://h.example/json.php/Broadcaster.logout/", params),
                 "http://h.example/json.php/Broadcaster.logout/%7B%22userId%22%3A%22U%207%26x%22%7D");

    struct Key {
        const char* url;
        const char* key;
    } keys[] = {{"rtmp://media.example/broadcaster/c1", "c1"},
                {"rtmp://media.example/broadcaster/", ""},
                {"no-slash-at-all", ""},
                {nullptr, ""}};
    for (const Key& k : keys) {
        zString out;
        EXPECT_STREQ(gxRiverletAPI::ServerKey(out, k.url), k.key) << (k.url ? k.url : "(null)");
    }
}

TEST_F(RiverletService, LoginServersEventsRefreshAndLogout) {
    RiverletSession session;
    gxRiverletAPI::GetChannelsByLogin(collector.ObserverID(), kLogin, session.BrandID(), "ann", "secret");
    Outcome login;
    outcome(0, kLogin, login);
    ASSERT_TRUE(login.ok) << login.message << " / " << login.informative;
    EXPECT_EQ(login.message, "untouched");
    session.SetRecord(login.answer);
    session.SetCredentials("ann");
    EXPECT_TRUE(session.HasValidSessionID());
    EXPECT_STREQ(session.SessionID(), "S1");
    EXPECT_STREQ(session.UserID(), "U7");
    EXPECT_EQ(session.ChannelCount(), 1);
    EXPECT_STREQ(session.SelectedChannelCode(), "c1"); // the only channel is chosen
    EXPECT_STREQ(session.SelectedChannelTitle(), "Only \xC3\xA9");

    gxRiverletAPI::GetServer(collector.ObserverID(), kServer, session.BrandID(), "c1", session.SessionID());
    Outcome server;
    outcome(1, kServer, server);
    ASSERT_TRUE(server.ok);
    const char* serverUrl = server.answer.AsCString("serverUrl", "");
    zString key;
    session.AddServer(gxRiverletAPI::ServerKey(key, serverUrl), serverUrl);
    zString url;
    EXPECT_STREQ(session.GetServer(url), "rtmp://media.example/broadcaster/c1");

    gxRiverletAPI::GetAvailableEventsOfUser(collector.ObserverID(), kEvents, session.UserID());
    Outcome events;
    outcome(2, kEvents, events);
    ASSERT_TRUE(events.ok);
    ASSERT_GT(events.answer.ChildCount(), 0);
    session.SetEventsRecord(*events.answer.Child(0));
    EXPECT_STREQ(session.CurrentEvent().AsCString("eventId", ""), "e1");
    ASSERT_NE(session.EventsForSelectedChannel(), nullptr);
    EXPECT_EQ(session.EventsForSelectedChannel()->ChildCount(), 2);

    gxRiverletAPI::RefreshSession(collector.ObserverID(), kRefresh, session.BrandID(), session.SessionID());
    Outcome refresh;
    outcome(3, kRefresh, refresh);
    EXPECT_TRUE(refresh.ok);
    gxRiverletAPI::Logout(collector.ObserverID(), kLogout, session.BrandID(), session.SessionID());
    Outcome logout;
    outcome(4, kLogout, logout);
    EXPECT_TRUE(logout.ok);

    // The login alone went over TLS; every request carried the agent.
    EXPECT_EQ(
        log(),
        "tls Broadcaster.getChannelsByLogin HalvaneRIVERLET/6.0.4 "
        "{\"brandId\":\"1\",\"userName\":\"ann\",\"password\":\"secret\"}\n"
        "plain Broadcaster.getServer HalvaneRIVERLET/6.0.4 "
        "{\"brandId\":\"1\",\"channelCode\":\"c1\",\"sessionId\":\"S1\"}\n"
        "plain Broadcaster.getAvailableEventsOfUser HalvaneRIVERLET/6.0.4 {\"userId\":\"U7\"}\n"
        "plain Broadcaster.refreshSession HalvaneRIVERLET/6.0.4 {\"brandId\":\"1\",\"sessionId\":\"S1\"}\n"
        "plain Broadcaster.logout HalvaneRIVERLET/6.0.4 {\"brandId\":\"1\",\"sessionId\":\"S1\"}\n");
}

TEST_F(RiverletService, FailuresBecomeAlertKeys) {
    struct Case {
        const char* user; // the login's user name, which picks the stand-in's answer
        const char* password;
        const char* message;
        const char* informative;
    } cases[] = {
        {"ann", "wrong", "rv_api_err_authentication_failed", "rv_api_err_authentication_failed2"},
        {"othercode", "x", "rv_api_err_request_failed", "untouched"},
        {"nonested", "x", "rv_api_err_cannot_connect", "rv_api_err_please_try_again_later"},
        {"broken", "x", "", "{\"success\":tru"},
        {"array", "x", "", "[1,2,3]"},
        {"plain", "x", "", "Service down"},
        {"status500", "x", "rv_api_err_cannot_connect", "rv_api_err_http_generic"},
        {"cut", "x", "rv_api_err_cannot_connect", "rv_api_err_generic_stream"},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        gxRiverletAPI::GetChannelsByLogin(collector.ObserverID(), kLogin, "1", c.user, c.password);
        Outcome o;
        outcome(n++, kLogin, o);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(o.informative, c.informative);
    }
    // Members of unexpected types: a session without channels, no crash.
    gxRiverletAPI::GetChannelsByLogin(collector.ObserverID(), kLogin, "1", "oddtypes", "x");
    Outcome odd;
    outcome(n++, kLogin, odd);
    ASSERT_TRUE(odd.ok);
    RiverletSession session;
    session.SetRecord(odd.answer);
    EXPECT_EQ(session.ChannelCount(), 0);
    EXPECT_STREQ(session.SelectedChannelCode(), "");
    EXPECT_EQ(session.SelectedChannelRecord(), nullptr);
}

TEST_F(RiverletService, SlowServiceTimesOutAndNoServiceIsRefused) {
    gxRiverletAPI::GetServer(collector.ObserverID(), kServer, "1", "slow", "S1");
    Outcome slow;
    outcome(0, kServer, slow);
    EXPECT_FALSE(slow.ok);
    EXPECT_EQ(slow.message, "rv_api_err_cannot_connect");
    EXPECT_EQ(slow.informative, "rv_api_err_connection_timeout");

    // Nobody listening.
    gxRiverletAPI::SetAPIHost("127.0.0.1:9");
    gxRiverletAPI::Logout(collector.ObserverID(), kLogout, "1", "S1");
    Outcome refused;
    outcome(1, kLogout, refused);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "rv_api_err_cannot_connect");
    EXPECT_EQ(refused.informative, "rv_api_err_generic_stream"); // the client cannot tell refusals apart

    // No host set: refused at once as a URL that is not http.
    gxRiverletAPI::SetAPIHost("");
    gxRiverletAPI::RefreshSession(collector.ObserverID(), kRefresh, "1", "S1");
    Outcome none;
    outcome(2, kRefresh, none);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.informative, "rv_api_err_dns");
    EXPECT_EQ(log().find("refreshSession"), std::string::npos);
}

TEST(RiverletRequests, TheAPIHostIsADeploymentSetting) {
    class App : public gxApp {
    public:
        bool LoadPhoenixXML() override { return true; }
    };
    char tmpl[] = "/tmp/riverlet_app_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    {
        ScopedEnv config("XDG_CONFIG_HOME", tmpl);
        App app;
        zString host;
        {
            ScopedEnv setting("HALVANE_RIVERLET_API_HOST", "api.riverlet.example:8443/");
            zRecord info;
            app.FillAppInfo(info);
            EXPECT_STREQ(info.AsCString("riverletAPIHost", ""), "api.riverlet.example:8443/");
            EXPECT_STREQ(gxRiverletAPI::APIHost(host), "api.riverlet.example:8443");
        }
        unsetenv("HALVANE_RIVERLET_API_HOST");
        zRecord info;
        app.FillAppInfo(info);
        EXPECT_STREQ(gxRiverletAPI::APIHost(host), "");
    }
    fs::remove_all(tmpl);
}

TEST(RiverletRequests, ErrorCodesPickTheirTexts) {
    struct Case {
        int error;
        const char* informative;
        bool noted;
    } cases[] = {
        {-29404, "rv_api_err_http_generic", false},    {-29999, "rv_api_err_http_generic", false},
        {-29000, "rv_api_err_http_generic", false},    {-28999, "rv_api_err_generic_stream", true},
        {-30000, "rv_api_err_generic_stream", true},   {-21401, "rv_api_err_dns", false},
        {-21302, "rv_api_err_generic_stream", false},  {-21, "rv_api_err_connection_refused", false},
        {-20, "rv_api_err_not_connected", false},      {-19, "rv_api_err_host_lookup_failed", false},
        {-14, "rv_api_err_connection_timeout", false}, {-1, "rv_api_err_generic_stream", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        zRecord message;
        message.SetInt32(zRecord::kWhatID, int(kLogin));
        zRecord* result = new zRecord();
        result->SetInt32("error", c.error);
        result->SetCString("error_msg", "%s%s%n");
        message.AddChild(result);
        zBuffer memory;
        zBufferStream trace(memory, 256);
        zStream* before = zTrace::Default()->set_stream(&trace);
        eDialogOptions options(0, "", "", false);
        zRecord answer;
        EXPECT_FALSE(gxRiverletAPI::ParseResponse(message, answer, options));
        zTrace::Default()->set_stream(before);
        EXPECT_STREQ(options.message.Str(), "rv_api_err_cannot_connect");
        EXPECT_STREQ(options.informative.Str(), c.informative);
        unsigned size = 0;
        trace.StreamSize(&size);
        const std::string lines(reinterpret_cast<const char*>(memory.GetData()), size);
        EXPECT_EQ(lines.find(std::to_string(c.error)) != std::string::npos, c.noted) << lines;
    }
    // No answer record, or one with neither an answer nor an error.
    zRecord bare;
    eDialogOptions options(0, "", "", false);
    zRecord answer;
    EXPECT_FALSE(gxRiverletAPI::ParseResponse(bare, answer, options));
    EXPECT_STREQ(options.informative.Str(), "rv_api_err_please_try_again_later");
    bare.AddChild(new zRecord());
    eDialogOptions again(0, "", "", false);
    EXPECT_FALSE(gxRiverletAPI::ParseResponse(bare, answer, again));
    EXPECT_STREQ(again.message.Str(), "rv_api_err_cannot_connect");
    EXPECT_STREQ(again.informative.Str(), "rv_api_err_please_try_again_later");
}

zRecord login_answer(int channels) {
    zRecord answer;
    answer.SetCString("success", "true");
    answer.SetCString("sessionId", "S9");
    answer.SetCString("userId", "U9");
    zRecord* list = new zRecord("channels");
    for (int i = 1; i <= channels; ++i) {
        zRecord* c = new zRecord();
        c->SetCString("channelCode", ("c" + std::to_string(i)).c_str());
        c->SetCString("title", ("Channel " + std::to_string(i)).c_str());
        list->AddChild(c);
    }
    answer.AddChild(list);
    return answer;
}

TEST(RiverletSessionState, ChannelsSelectionAndServers) {
    RiverletSession s;
    EXPECT_STREQ(s.BrandID(), "1");
    EXPECT_FALSE(s.HasValidSessionID());
    EXPECT_FALSE(s.HasValidUserID());
    EXPECT_EQ(s.ChannelCount(), 0);
    EXPECT_EQ(s.Channels(), nullptr);
    s.SetRecord(login_answer(0));
    EXPECT_EQ(s.ChannelCount(), 0);
    EXPECT_STREQ(s.SelectedChannelCode(), "");
    s.SetRecord(login_answer(3));
    EXPECT_EQ(s.ChannelCount(), 3);
    EXPECT_STREQ(s.SelectedChannelCode(), ""); // several: the user chooses
    zString url;
    EXPECT_STREQ(s.GetServer(url), "");
    s.SelectChannel("c2");
    EXPECT_STREQ(s.SelectedChannelTitle(), "Channel 2");
    EXPECT_STREQ(s.GetServer(url), ""); // no entry yet
    s.AddServer("c2", "rtmp://m.example/b/c2");
    s.AddServer("c3", "rtmp://m.example/b/c3");
    EXPECT_EQ(s.ServerCount(), 2);
    EXPECT_STREQ(s.GetServer(url), "rtmp://m.example/b/c2");
    s.SelectChannel("c9");
    EXPECT_EQ(s.SelectedChannelRecord(), nullptr);
    EXPECT_EQ(s.SelectedChannelTitle(), nullptr);
    s.SetRecord(login_answer(1));
    EXPECT_STREQ(s.SelectedChannelCode(), "c1");
    s.ClearServers();
    EXPECT_EQ(s.ServerCount(), 0);

    // Events: the selected channel's first entry; nothing for others.
    zRecord events;
    for (const char* id : {"c5", "c1"}) {
        zRecord* channel = new zRecord();
        channel->SetCString("channelId", id);
        zRecord* list = new zRecord("list");
        zRecord* e = new zRecord();
        e->SetCString("eventId", (std::string("ev-") + id).c_str());
        list->AddChild(e);
        channel->AddChild(list);
        events.AddChild(channel);
    }
    s.SetEventsRecord(events);
    EXPECT_STREQ(s.CurrentEvent().AsCString("eventId", ""), "ev-c1");
    s.SelectChannel("c7");
    s.SetEventsRecord(events);
    EXPECT_TRUE(s.CurrentEvent().IsEmpty());
    EXPECT_EQ(s.EventsForSelectedChannel(), nullptr);
    s.SelectChannel("");
    EXPECT_EQ(s.EventsForSelectedChannel(), nullptr);
}

TEST(RiverletSessionState, OutputRecordAndRecordForm) {
    RiverletSession s;
    s.SetRecord(login_answer(2));
    s.SelectChannel("c2");
    s.SetCredentials("user-qx17");
    s.AddServer("c1", "rtmp://m.example/b/c1");
    s.AddServer("c2", "rtmp://m.example/b/c2");

    zRecord untouched;
    untouched.SetCString("keep", "me");
    EXPECT_EQ(s.Write(untouched, false), -1);
    EXPECT_EQ(untouched.VariableCount(), 1);
    EXPECT_EQ(untouched.ChildCount(), 0);

    std::set<std::string> locations;
    zRecord output;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(s.Write(output, true), 0);
        const int n = output.AsInt32("rtmp_connection_param_streamNamePrefix", -1);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 999);
        moOutputAccessor accessor(output);
        EXPECT_EQ(std::string(accessor.LocationOnServer()), "broadcaster/live" + std::to_string(n));
        locations.insert(accessor.LocationOnServer());
    }
    EXPECT_GT(locations.size(), 1u); // a new stream name each time
    moOutputAccessor accessor(output);
    EXPECT_TRUE(accessor.OutputEnabled());
    EXPECT_EQ(accessor.OutputType(), moOutputAccessor::kNetworkStream);
    EXPECT_EQ(accessor.StreamingTransport(), 7);
    EXPECT_STREQ(accessor.URL(), "rtmp://m.example/b/c2");
    EXPECT_STREQ(accessor.OutputBranding(), "riverlet");
    EXPECT_STREQ(output.AsCString("flash_user_agent", ""), "HalvaneRIVERLET/6.0.4");
    EXPECT_STREQ(output.AsCString("rtmp_connection_param_type", ""), "broadcaster");
    EXPECT_STREQ(output.AsCString("rtmp_connection_param_application", ""), "broadcaster");
    EXPECT_STREQ(output.AsCString("rtmp_connection_param_sessionId", ""), "S9");
    EXPECT_STREQ(output.AsCString("rtmp_startPublishCommand", ""), "startPublish");
    EXPECT_STREQ(output.AsCString("rtmp_stopPublishCommand", ""), "stopPublish");
    EXPECT_TRUE(output.ExistsName("rtmp_publishCommandParameter"));
    EXPECT_STREQ(output.AsCString("rtmp_publishCommandParameter", "x"), "");
    EXPECT_TRUE(output.AsBool("rtmp_never_authenticates", false));

    // Twenty writes leave one session form, with the servers in key order;
    // the user name (and any password) is not in it.
    int forms = 0;
    const zRecord* form = nullptr;
    for (const zRecord* child : output.ChildList())
        if (std::string(child->AsCString(zRecord::kXMLTagID, "")) == "riverlet_session") {
            ++forms;
            form = child;
        }
    ASSERT_EQ(forms, 1);
    EXPECT_STREQ(form->AsCString("sessionId", ""), "S9");
    const zRecord* list = form->Child(unsigned(form->ChildCount() - 1));
    EXPECT_STREQ(list->AsCString(zRecord::kXMLTagID, ""), "server_list");
    zKeyValueRecord servers;
    ASSERT_EQ(servers.Read(*list, 0), 0);
    EXPECT_EQ(servers.Count(), 2);
    zString json;
    bJSON::RecordToJSON(json, output);
    EXPECT_EQ(std::string(json.Str()).find("user-qx17"), std::string::npos);

    // Read back in a new session (and by assignment): records and servers
    // come along, the selection follows only a single channel.
    RiverletSession back;
    EXPECT_EQ(back.Read(output, 0), 0);
    EXPECT_STREQ(back.SessionID(), "S9");
    EXPECT_EQ(back.ChannelCount(), 2);
    EXPECT_EQ(back.ServerCount(), 2);
    EXPECT_STREQ(back.SelectedChannelCode(), "");
    back.SelectChannel("c1");
    zString url;
    EXPECT_STREQ(back.GetServer(url), "rtmp://m.example/b/c1");
    zRecord again;
    back.Write(again, true);
    int lists = 0;
    for (const zRecord* child : again.Child(0)->ChildList())
        if (std::string(child->AsCString(zRecord::kXMLTagID, "")) == "server_list") ++lists;
    EXPECT_EQ(lists, 1);

    RiverletSession single;
    single.SetRecord(login_answer(1));
    RiverletSession assigned;
    assigned.SetCredentials("bob");
    assigned.AddServer("old", "rtmp://x/old");
    assigned = single; // no servers there: ours stay
    EXPECT_STREQ(assigned.SelectedChannelCode(), "c1");
    EXPECT_STREQ(assigned.UserName(), "bob");
    EXPECT_EQ(assigned.ServerCount(), 1);
    assigned = s;
    EXPECT_EQ(assigned.ServerCount(), 2);
    EXPECT_STREQ(assigned.SessionID(), "S9");
}

} // namespace
