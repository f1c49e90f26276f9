#pragma once

// A temporary folder that is the test's configuration home, with no session
// bus, so that preference files and the keychain's file stay inside it.
#include <gtest/gtest.h>

#include "../../orim/test/orimapp_test_support.h"
#include "ePhoenix.h"
#include "eView.h"
#include "moDestination.h"
#include "zBoot.h"
#include "zObserver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <type_traits>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace destination_test {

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

class PrivateHome {
public:
    PrivateHome() {
        char tmpl[] = "/tmp/gxdestination_test_XXXXXX";
        if (!mkdtemp(tmpl)) ADD_FAILURE() << "no temporary folder";
        dir = tmpl;
        std::filesystem::create_directories(dir / "config");
        config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (dir / "config").string());
        bus =
            std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
    }
    ~PrivateHome() {
        bus.reset();
        config.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // Every file below the folder, concatenated.
    std::string all_text() const {
        std::string text;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            text += s.str();
        }
        return text;
    }
    std::filesystem::path dir;

private:
    std::unique_ptr<ScopedEnv> config;
    std::unique_ptr<ScopedEnv> bus;
};

// An HTTPS server (Python) on loopback with a certificate for 127.0.0.1 signed
// by an authority made here, which the client is told to trust. It serves
// files/<path with "_" for "/"> (the query left out) with the type in the
// ".type" file beside it, and logs every request's path and query.
class PartnerServer {
public:
    explicit PartnerServer(const std::filesystem::path& folder) : fDir(folder) {
        std::filesystem::create_directories(fDir / "files");
        const std::string d = fDir.string();
        const std::string script =
            "cd '" + d +
            "' && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=HalvaneTestCA "
            "-keyout ca.key -out ca.pem 2>/dev/null && "
            "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr "
            "2>/dev/null && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile "
            "ext.cnf "
            "-out server.pem 2>/dev/null";
        if (std::system(script.c_str()) != 0) {
            ADD_FAILURE() << "openssl is needed to make the test certificates";
            return;
        }
        fTrust = std::make_unique<ScopedEnv>("SSL_CERT_FILE", (fDir / "ca.pem").string());
        std::ofstream(fDir / "server.py") << kScript;
        int out[2];
        if (pipe(out) != 0) return;
        fPid = fork();
        if (fPid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("python3", "python3", (fDir / "server.py").c_str(), fDir.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[32] = {0};
        if (!in || !fgets(line, sizeof line, in)) ADD_FAILURE() << "python3 could not start the HTTPS server";
        if (in) fclose(in);
        fPort = std::atoi(line);
    }
    ~PartnerServer() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
        fTrust.reset();
    }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(fPort) + path;
    }
    void serve(std::string path, const std::string& body, const char* type = "text/xml") {
        for (char& c : path)
            if (c == '/') c = '_';
        std::ofstream(fDir / "files" / path, std::ios::binary) << body;
        std::ofstream(fDir / "files" / (path + ".type")) << type;
    }
    void remove(std::string path) {
        for (char& c : path)
            if (c == '/') c = '_';
        std::filesystem::remove(fDir / "files" / path);
    }
    std::vector<std::string> requests() const {
        std::ifstream in(fDir / "requests.log");
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }

private:
    static constexpr const char* kScript = R"PY(
import http.server, ssl, sys, os
folder = sys.argv[1]
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        with open(os.path.join(folder, "requests.log"), "a") as f: f.write(self.path + "\n")
        name = os.path.join(folder, "files", self.path.split("?")[0].replace("/", "_"))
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
    std::filesystem::path fDir;
    std::unique_ptr<ScopedEnv> fTrust;
    pid_t fPid = -1;
    int fPort = 0;
};

// The view names are string ids that the modules' start registers; it must
// come before any parse registers "name" on its own, as in the program, so it
// runs while the test program loads (the libraries have registered by then).
static const bool gModulesStarted = (zBoot::Startup(), true);

// Counts the change notifications of destination glasses.
class ChangeCounter : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord*, zRecord*, zRecord*) override {
        if (int(what) == moDestination::kChangedWhat) ++count;
    }
    int count = 0;
};

// A settings glass in a window without a display, with plain views built
// from a description; the user's edits reach the glass's handlers.
class GlassWindowHost {
public:
    static constexpr unsigned kText = z4CC("text");
    static constexpr unsigned kSelected = z4CC("sele");
    static constexpr unsigned kValue = z4CC("valu");

    GlassWindowHost() : wm(std::make_unique<orimapp_test::TestWindowManager>(&app, app.Purse())) {
        wm->MainEventLoop_ObserverHandler()->AddObserver(&changes);
    }
    ~GlassWindowHost() {
        wm->MainEventLoop_ObserverHandler()->RemoveObserver(changes.ObserverID());
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm.reset();
    }
    ePurse* Purse() { return app.Purse(); }
    template <class Glass> Glass* Open(Glass* glass, const char* views) {
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='300' height='200'/></window>");
        eWindow* window = wm->NewWindow(description, zRecord(), 0);
        ePhoenix store;
        for (const char* kind : {"eView", "eTextField", "ePopup", "eCheckBox"})
            store.RegisterView(kind, eView::Factory);
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(app.Purse(), views, &top), 0);
        sash = new eSash(app.Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        window->EmbedGlass(glass);
        if constexpr (std::is_base_of_v<moDestination, Glass>) glass->Observe(changes.ObserverID());
        wm->Drain();
        return glass;
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    template <class F> void UserEdits(const char* name, F&& change) {
        sash->LockWrite();
        change(*View(name));
        sash->UnlockWrite();
        wm->Drain();
    }
    int changes_seen() {
        wm->Drain();
        const int n = changes.count;
        changes.count = 0;
        return n;
    }

    orimapp_test::TestApp app;
    std::unique_ptr<orimapp_test::TestWindowManager> wm;
    eSash* sash = nullptr;
    ChangeCounter changes;
};

} // namespace destination_test
