// The partner list fetched over HTTPS from a loopback server with a
// certificate of the test's own authority, its enciphered cache, and the
// start without network access.
#include "FreshProcess.h"
#include <gtest/gtest.h>

#include "eAppInfo.h"
#include "eDialog.h"
#include "bSystemInfo.h"
#include "eResources.h"
#include "gxAffiliateManager.h"
#include "gxApp.h"
#include "gxPrefs.h"
#include "zRecord.h"
#include "zString.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char kList[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<affiliates>
  <tv id="partner.tv" name="Partner TV" branding_image="partner.png" branding_url="https://partner.invalid/">
    <destination url="https://partner.invalid/dest.xml" version="1.5" isdefault="true"/>
  </tv>
  <cast id="cast" name="Cast &amp; Co"/>
  <third id="third" name="Third">
    <destination url="https://third.invalid/d.xml" version="2" isdefault="false"/>
  </third>
</affiliates>
)";

// An HTTPS server (Python) with a certificate for 127.0.0.1 signed by an
// authority made here; serves files/<path with "_" for "/"> with the type
// in the ".type" file beside it.
const char kServer[] = R"PY(
import http.server, ssl, sys, os
folder = sys.argv[1]
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        with open(os.path.join(folder, "requests.log"), "a") as f: f.write(self.path + "\n")
        name = os.path.join(folder, "files", self.path.replace("/", "_"))
        if not os.path.exists(name):
            self.send_response(404); self.send_header("Content-Length", "0"); self.end_headers(); return
        body = open(name, "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", open(name + ".type").read())
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
server = http.server.HTTPServer(("127.0.0.1", 0), H)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

class TestApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    bool SupportsDynamicAffiliates() override { return dynamic; }
    bool dynamic = true;
};

int gAlerts = 0;

// Sets an environment variable for one test and puts the earlier value back.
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

class AffiliateTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gxaffiliate_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directories(dir / "config");
        fs::create_directories(dir / "server" / "files");
        configHome = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (dir / "config").string());
        bPrefs::RegisterKeyNames();
        make_certificates();
        certificates = std::make_unique<ScopedEnv>("SSL_CERT_FILE", (dir / "ca.pem").string());
        gAlerts = 0;
        eDialog::SetAlertPresenter([](const char* message, const char*) {
            if (std::string(message) == "Startup Data Not Found") ++gAlerts;
            return 1;
        });
        app = std::make_unique<TestApp>();
    }
    void TearDown() override {
        gxAffiliateManager::Shutdown();
        stop_server();
        app.reset();
        eDialog::SetAlertPresenter(nullptr);
        certificates.reset();
        configHome.reset();
        fs::remove_all(dir);
    }
    void make_certificates() {
        const std::string d = dir.string();
        const std::string script =
            "cd '" + d +
            "' && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=HalvaneTestCA "
            "-keyout ca.key -out ca.pem 2>/dev/null && "
            "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server/server.key -out "
            "server.csr "
            "2>/dev/null && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile "
            "ext.cnf "
            "-out server/server.pem 2>/dev/null";
        ASSERT_EQ(std::system(script.c_str()), 0) << "openssl is needed to make the test certificates";
    }
    void start_server() {
        std::ofstream(dir / "server" / "server.py") << kServer;
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("python3", "python3", (dir / "server" / "server.py").c_str(), (dir / "server").c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[32] = {0};
        ASSERT_TRUE(in && fgets(line, sizeof line, in)) << "python3 could not start the HTTPS server";
        fclose(in);
        port = std::atoi(line);
        base("affiliateBaseURL", "https://127.0.0.1:" + std::to_string(port));
    }
    void stop_server() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    void base(const char* key, const std::string& url) {
        app->AppInfo()->Record().SetCString(key, url.c_str());
    }
    void serve(const std::string& body, const char* type) {
        std::string name = gxAffiliateManager::kListPath;
        for (char& c : name)
            if (c == '/') c = '_';
        std::ofstream(dir / "server" / "files" / name, std::ios::binary) << body;
        std::ofstream(dir / "server" / "files" / (name + ".type")) << type;
    }
    int requests() {
        std::ifstream in(dir / "server" / "requests.log");
        std::string line;
        int n = 0;
        while (std::getline(in, line))
            ++n;
        return n;
    }
    std::string cache() {
        zString out;
        app->GetAffiliateCache(out);
        return out.Str();
    }
    fs::path dir;
    std::unique_ptr<ScopedEnv> configHome;
    std::unique_ptr<ScopedEnv> certificates;
    std::unique_ptr<TestApp> app;
    pid_t pid = -1;
    int port = 0;
};

TEST_F(AffiliateTest, FetchedListAnswersEveryQuestionAndIsCached) {
    start_server();
    serve(kList, "text/xml; charset=utf-8");
    gxAffiliateManager::Startup(app.get());
    ASSERT_TRUE(gxAffiliateManager::IsInitialized());
    gxAffiliateManager* m = gxAffiliateManager::Default();
    gxAffiliateManager::Startup(app.get()); // made once
    EXPECT_EQ(gxAffiliateManager::Default(), m);
    EXPECT_EQ(requests(), 1);
    ASSERT_EQ(m->Count(), 3u);
    struct Case {
        const char* id;
        const char* name;
        const char* url; // null: no destination
        float version;
        bool visible;
    } cases[] = {
        {"partner.tv", "Partner TV", "https://partner.invalid/dest.xml", 1.5f, true},
        {"cast", "Cast & Co", nullptr, 0.0f, false},
        {"third", "Third", "https://third.invalid/d.xml", 2.0f, false},
    };
    for (unsigned i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        EXPECT_STREQ(m->GetAffiliateID(i), c.id);
        EXPECT_STREQ(m->GetAffiliateName(i), c.name);
        if (c.url) {
            EXPECT_STREQ(m->GetDestinationUrl(i), c.url);
        } else {
            EXPECT_EQ(m->GetDestinationUrl(i), nullptr);
        }
        EXPECT_FLOAT_EQ(m->GetDestinationVersion(i), c.version);
        EXPECT_EQ(m->IsDestinationVisibleByDefault(i), c.visible) << c.id;
        EXPECT_EQ(m->AffiliateIndexByID(c.id), int(i));
    }
    EXPECT_EQ(m->GetAffiliateID(3), nullptr);
    EXPECT_EQ(m->GetDestinationUrl(99), nullptr);
    EXPECT_EQ(m->GetDestinationVersion(99), 0.0f);
    EXPECT_FALSE(m->IsDestinationVisibleByDefault(99));
    EXPECT_EQ(m->AffiliateIndexByID("Partner.tv"), -1);
    EXPECT_EQ(m->AffiliateIndexByID(nullptr), -1);
    EXPECT_STREQ(m->GetAffiliateBrandingImage("partner.tv"), "partner.png");
    EXPECT_STREQ(m->GetAffiliateBrandingUrl("partner.tv"), "https://partner.invalid/");
    EXPECT_EQ(m->GetAffiliateBrandingImage("cast"), nullptr);
    EXPECT_EQ(m->GetAffiliateBrandingUrl("nobody"), nullptr);
    EXPECT_EQ(gAlerts, 0);

    // The cache is the exact reply, enciphered, as upper-case hexadecimal text.
    const std::string stored = cache();
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_GE(stored.size(), 2 * std::string(kList).size());
    EXPECT_EQ(stored.find("affiliates"), std::string::npos);

    // Offline later: the same list comes back from the preferences, without an alert.
    stop_server();
    gxAffiliateManager::Shutdown();
    EXPECT_FALSE(gxAffiliateManager::IsInitialized());
    TestApp later;
    later.AppInfo()->Record().SetCString("affiliateBaseURL",
                                         ("https://127.0.0.1:" + std::to_string(port)).c_str());
    gxAffiliateManager::Startup(&later);
    m = gxAffiliateManager::Default();
    ASSERT_EQ(m->Count(), 3u);
    EXPECT_STREQ(m->GetAffiliateName(1), "Cast & Co");
    EXPECT_STREQ(m->GetDestinationUrl(0), "https://partner.invalid/dest.xml");
    EXPECT_EQ(gAlerts, 0);
}

TEST_F(AffiliateTest, FirstStartOfflineAlertsOnceAndHasNoPartners) {
    // No partner server set at all: no partners, nothing to tell.
    gxAffiliateManager::Startup(app.get());
    EXPECT_EQ(gxAffiliateManager::Default()->Refresh(), 0);
    EXPECT_EQ(gxAffiliateManager::Default()->Count(), 0u);
    EXPECT_EQ(gAlerts, 0);
    base("affiliateBaseURL", "https://127.0.0.1:9");
    EXPECT_EQ(gxAffiliateManager::Default()->Refresh(), -1);
    EXPECT_EQ(gAlerts, 1);
    gxAffiliateManager::Shutdown();
    gxAffiliateManager::Startup(app.get()); // the next start: once more
    EXPECT_EQ(gxAffiliateManager::Default()->Count(), 0u);
    EXPECT_EQ(gAlerts, 2);
    EXPECT_EQ(cache(), "");
}

TEST_F(AffiliateTest, RepliesThatAreNoListKeepTheCache) {
    start_server();
    serve(kList, "text/plain"); // valid XML served as text: still taken
    gxAffiliateManager::Startup(app.get());
    gxAffiliateManager* m = gxAffiliateManager::Default();
    ASSERT_EQ(m->Count(), 3u);
    const std::string good = cache();
    ASSERT_FALSE(good.empty());
    struct Case {
        std::string body;
        const char* type;
    } cases[] = {
        {"<affiliates><broken></affiliates>", "text/xml"}, {"", "text/xml"}, {"not xml at all", "text/html"}};
    for (const Case& c : cases) {
        serve(c.body, c.type);
        EXPECT_EQ(m->Refresh(), 0) << c.body;
        EXPECT_EQ(m->Count(), 3u) << c.body; // restored from the cache
        EXPECT_EQ(cache(), good);
    }
    EXPECT_EQ(gAlerts, 0);
}

TEST_F(AffiliateTest, ACacheFromAnotherMachineOrAnUntrustedServerIsNotUsed) {
    // Enciphered under another machine's address: unreadable here.
    const std::string own =
        std::string(gxAffiliateManager::kKeyPrefix) + bSystemInfo::GetHardwareMACAddress();
    std::string back;
    ASSERT_TRUE(gxAffiliateManager::Decipher(gxAffiliateManager::Encipher(kList, own), own, back));
    EXPECT_EQ(back, kList);
    // Machines whose addresses share their first digits still differ.
    const std::string other = std::string(gxAffiliateManager::kKeyPrefix) + "0a1b2c3d4e5f";
    const std::string near = std::string(gxAffiliateManager::kKeyPrefix) + "0a1b2c3d4e50";
    EXPECT_NE(gxAffiliateManager::Encipher(kList, other), gxAffiliateManager::Encipher(kList, near));
    app->SetAffiliateCache(gxAffiliateManager::Encipher(kList, other).c_str());
    base("affiliateBaseURL", "https://127.0.0.1:9");
    gxAffiliateManager::Startup(app.get());
    EXPECT_EQ(gxAffiliateManager::Default()->Count(), 0u);
    EXPECT_EQ(gxAffiliateManager::Default()->Refresh(), -1);
    EXPECT_EQ(gAlerts, 0);

    // A server whose certificate this process does not trust is not believed.
    unsetenv("SSL_CERT_FILE");
    start_server();
    serve(kList, "text/xml");
    EXPECT_EQ(gxAffiliateManager::Default()->Refresh(), -1);
    EXPECT_EQ(gxAffiliateManager::Default()->Count(), 0u);
    EXPECT_EQ(requests(), 0);
}

TEST_F(AffiliateTest, TestModeAndApplicationsWithoutPartners) {
    // Test mode lasts for the process: it runs in a new process of this program, so the
    // tests after it still fetch from the partner server.
    const auto scenario = [this] {
        start_server();
        serve(kList, "text/xml");
        app->dynamic = false;
        gxAffiliateManager::Startup(app.get());
        EXPECT_EQ(gxAffiliateManager::Default()->Count(), 0u);
        EXPECT_EQ(requests(), 0);
        app->dynamic = true;
        base("affiliateTestBaseURL", "https://127.0.0.1:" + std::to_string(port));
        base("affiliateBaseURL", "https://127.0.0.1:9");
        gxAffiliateManager::BeginTestMode();
        EXPECT_EQ(gxAffiliateManager::Default()->Refresh(), 0);
        EXPECT_EQ(gxAffiliateManager::Default()->Count(), 3u);
        EXPECT_EQ(requests(), 1);
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            scenario();
            TearDown();
            ExitWithFailures();
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
