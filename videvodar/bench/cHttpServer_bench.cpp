// XML-RPC calls per second against the HTTP server on loopback, 8 clients at
// once: with our own XML-RPC client, and with plain sockets that keep their
// connection open. Both write the call from its record and read the reply
// into a record with the same XML code, so the pair differs only in the HTTP
// transport of the client. Then one 1 KB
// file served to wrk, by our server and by nginx with one worker, over
// keep-alive connections and with a connection per request. Last, how long a
// small request waits while other clients have asked for a large file four
// times each and read nothing.
#include "cHttpHandler.h"
#include "cHttpHandlerFile.h"
#include "cHttpHandlerRPC.h"
#include "cHttpServer.h"
#include "cRPCExecutor.h"
#include "cXMLRPC.h"

#include "zBoot.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zXML.h"
#include "zXMLRPC.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

class SumExecutor : public cRPCExecutor {
public:
    bool RPC_ImplementsMethod(const char* method) override { return std::strcmp(method, "Sum") == 0; }
    int RPC_ExecuteMethod(const char*, const zRecord& request, zRecord& response, zRecord&,
                          zList<cBuffer*>&) override {
        int a = 0, b = 0;
        const zXMLRPC call(request);
        if (call.GetInt32Param(0, &a) != 0 || call.GetInt32Param(1, &b) != 0) return -3;
        zXMLRPC reply(response);
        reply.MakeResponse();
        reply.AppendInt32Param(a + b);
        return 0;
    }
};

// One server for the whole run, started on first use.
unsigned short ServerPort() {
    static unsigned short port = [] {
        zBoot::Startup();
        auto* server = new cHttpServer(0, 4095);
        auto* handler = new cHttpHandlerRPC("/RPC2");
        auto* executor = new SumExecutor;
        handler->InstallExecutor(executor);
        server->InstallHandler(handler);
        handler->Release();
        executor->Release();
        unsigned short p = 0;
        if (server->WaitForListening(10000, &p) != 0) std::abort();
        return p;
    }();
    return port;
}

void BM_XMLRPC_OwnClient(benchmark::State& state) {
    const std::string url = "http://127.0.0.1:" + std::to_string(ServerPort()) + "/RPC2";
    cXMLRPC client(url.c_str(), 30);
    zRecord call;
    zXMLRPC(call).SetMethod("Sum");
    zXMLRPC(call).AppendInt32Param(40);
    zXMLRPC(call).AppendInt32Param(2);
    zBuffer response;
    for (auto _ : state) {
        zRecord reply;
        if (client.Request_Begin(&response, call, false) != 0 || !client.Request_BlockForResponse() ||
            client.Request_ResponseAsXML(&reply) != 0) {
            state.SkipWithError("call failed");
            break;
        }
        client.Request_End();
        int sum = 0;
        if (zXMLRPC(static_cast<const zRecord&>(reply)).GetInt32Param(0, &sum) != 0 || sum != 42) {
            state.SkipWithError("wrong answer");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_XMLRPC_OwnClient)->Threads(8)->UseRealTime();

void BM_XMLRPC_RawSockets(benchmark::State& state) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(ServerPort());
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        state.SkipWithError("connect failed");
        close(fd);
        return;
    }
    zRecord call;
    zXMLRPC(call).SetMethod("Sum");
    zXMLRPC(call).AppendInt32Param(40);
    zXMLRPC(call).AppendInt32Param(2);
    std::string pending;
    char buffer[8192];
    for (auto _ : state) {
        // The call written as our client writes it, in a request of its own.
        zBuffer text;
        if (zXML::RecordToBuffer(text, call, zXML::kAttributes | zXML::kText, false, true) != 0) {
            state.SkipWithError("the call could not be written");
            break;
        }
        std::string request = "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
                              "Content-Length: " +
                              std::to_string(text.GetSize()) + "\r\n\r\n";
        request.append(reinterpret_cast<const char*>(text.GetData()), text.GetSize());
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
            state.SkipWithError("send failed");
            break;
        }
        // Read one whole reply: its head, then Content-Length bytes.
        size_t headEnd;
        long length = -1;
        for (;;) {
            if ((headEnd = pending.find("\r\n\r\n")) != std::string::npos) {
                const size_t at = pending.find("Content-Length: ");
                length = at < headEnd ? std::strtol(pending.c_str() + at + 16, nullptr, 10) : -1;
                if (length >= 0 && pending.size() >= headEnd + 4 + size_t(length)) break;
            }
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            pending.append(buffer, size_t(n));
        }
        // The reply read into a record, as our client reads it.
        zRecord reply;
        int sum = 0;
        if (length < 0 ||
            zXML::ParseBuffer(255, &reply, pending.data() + headEnd + 4, int(length)) != 0 ||
            zXMLRPC(static_cast<const zRecord&>(reply)).GetInt32Param(0, &sum) != 0 || sum != 42) {
            state.SkipWithError("wrong answer");
            break;
        }
        pending.erase(0, headEnd + 4 + size_t(length));
    }
    close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_XMLRPC_RawSockets)->Threads(8)->UseRealTime();

// A temporary folder with the 1 KB page both servers serve.
class Site {
public:
    Site() {
        char pattern[] = "/tmp/halvane_httpbench_XXXXXX";
        if (mkdtemp(pattern)) fDir = pattern;
        if (fDir.empty() || std::system(("mkdir -p '" + fDir + "/www'").c_str()) != 0) std::abort();
        std::ofstream(fDir + "/www/page.html") << std::string(1024, 'p');
        std::ofstream(fDir + "/www/large.bin") << std::string(size_t(20) << 20, 'l');
        // nginx's worker may run as another user.
        chmod(fDir.c_str(), 0755);
    }
    ~Site() { std::system(("rm -rf '" + fDir + "'").c_str()); }
    const std::string& Dir() const { return fDir; }

private:
    std::string fDir;
};

unsigned short FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    unsigned short port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        port = ntohs(sa.sin_port);
    close(fd);
    return port;
}

bool Accepts(unsigned short port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(fd);
    return ok;
}

// Runs wrk for two seconds against the page; its requests per second, or -1.
double Wrk(unsigned short port, bool closeEach) {
    std::string command = "wrk -t2 -c16 -d2s ";
    if (closeEach) command += "-H 'Connection: close' ";
    command += "http://127.0.0.1:" + std::to_string(port) + "/page.html 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    if (pclose(pipe) != 0) return -1;
    // Every answer must have been the page.
    if (out.find("Non-2xx") != std::string::npos) return -1;
    const size_t at = out.find("Requests/sec:");
    return at == std::string::npos ? -1 : std::strtod(out.c_str() + at + 13, nullptr);
}

void Report(benchmark::State& state, double perSecond) {
    if (perSecond < 0) {
        state.SkipWithError("wrk failed (is it installed?)");
        return;
    }
    state.counters["requests_per_s"] = perSecond;
}

// Installs the site's file handler on the server; the port it listens on, or 0.
unsigned short ServeFiles(cHttpServer& server, const Site& site) {
    auto* files = new cHttpHandlerFile((site.Dir() + "/www").c_str());
    server.InstallHandler(files);
    files->Release();
    unsigned short port = 0;
    return server.WaitForListening(10000, &port) == 0 ? port : 0;
}

void BM_File_Ours(benchmark::State& state) {
    Site site;
    zBoot::Startup();
    cHttpServer server(0, 4095);
    const unsigned short port = ServeFiles(server, site);
    if (!port) {
        state.SkipWithError("no server");
        return;
    }
    for (auto _ : state)
        Report(state, Wrk(port, state.range(0) != 0));
}
BENCHMARK(BM_File_Ours)
    ->ArgName("close")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

void BM_File_Nginx(benchmark::State& state) {
    Site site;
    const unsigned short port = FreePort();
    const std::string& dir = site.Dir();
    std::ofstream(dir + "/nginx.conf")
        << "worker_processes 1;\ndaemon off;\npid " << dir << "/nginx.pid;\nerror_log " << dir
        << "/error.log;\nevents { worker_connections 1024; }\nhttp {\n  access_log off;\n"
        << "  client_body_temp_path " << dir << "/body;\n  proxy_temp_path " << dir << "/proxy;\n"
        << "  fastcgi_temp_path " << dir << "/fastcgi;\n  uwsgi_temp_path " << dir << "/uwsgi;\n"
        << "  scgi_temp_path " << dir << "/scgi;\n  default_type text/html;\n"
        << "  server { listen 127.0.0.1:" << port << "; root " << dir << "/www; }\n}\n";
    const std::string conf = dir + "/nginx.conf", errors = dir + "/error.log";
    const char* argv[] = {"nginx", "-p", dir.c_str(), "-e", errors.c_str(), "-c", conf.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "nginx", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        state.SkipWithError("nginx could not be started (is it installed?)");
        return;
    }
    bool up = false;
    for (int i = 0; i < 500 && !up; ++i) {
        up = Accepts(port);
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (up) {
        for (auto _ : state)
            Report(state, Wrk(port, state.range(0) != 0));
    } else {
        state.SkipWithError("nginx did not start listening");
    }
    kill(pid, SIGQUIT);
    waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_File_Nginx)
    ->ArgName("close")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

int Connect(unsigned short port, int receiveBuffer) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One request for the page on a fresh connection; true when its whole reply came.
bool FetchPage(unsigned short port) {
    const int fd = Connect(port, 0);
    if (fd < 0) return false;
    const std::string request = "GET /page.html HTTP/1.1\r\nHost: x\r\n\r\n";
    std::string reply;
    char buffer[4096];
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        while (reply.find("\r\n\r\n") == std::string::npos ||
               reply.size() < reply.find("\r\n\r\n") + 4 + 1024) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            reply.append(buffer, size_t(n));
        }
    }
    close(fd);
    return reply.size() >= 1024 && reply.compare(reply.size() - 1024, 1024, std::string(1024, 'p')) == 0;
}

// Takes nothing; counts the requests it is asked about.
class Counter : public cHttpHandler {
public:
    bool CanHandle(int, const zString&, const zString&, const zString&, const char*) override {
        ++fCount;
        return false;
    }
    std::atomic<int> fCount{0};
};

void BM_File_BesideSlowReaders(benchmark::State& state) {
    Site site;
    zBoot::Startup();
    cHttpServer server(0, 4095);
    auto* counter = new Counter;
    server.InstallHandler(counter);
    counter->Release(); // the server holds it now
    const unsigned short port = ServeFiles(server, site);
    if (!port) {
        state.SkipWithError("no server");
        return;
    }
    std::string requests;
    for (int i = 0; i < 4; ++i)
        requests += "GET /large.bin HTTP/1.1\r\nHost: x\r\n\r\n";
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<int> slow;
        for (int i = 0; i < state.range(0); ++i) {
            const int fd = Connect(port, 4096);
            if (fd >= 0 && send(fd, requests.data(), requests.size(), MSG_NOSIGNAL) > 0) slow.push_back(fd);
        }
        // The server has begun to answer the slow clients.
        const int before = counter->fCount.load();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (counter->fCount.load() == before && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.ResumeTiming();
        const bool ok = FetchPage(port);
        state.PauseTiming();
        for (int fd : slow)
            close(fd);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("no page");
            break;
        }
    }
}
BENCHMARK(BM_File_BesideSlowReaders)
    ->ArgName("slow")
    ->Arg(2)
    ->Arg(10)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
