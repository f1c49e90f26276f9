// The HTTP server: request heads, files for curl and raw clients, requests
// that arrive in pieces, back to back or broken, more connections than it
// serves at once, and its start and stop.
#include "cHttpHandler.h"
#include "cHttpHandlerFile.h"
#include "cHttpServer.h"
#include "cHttpServerData.h"
#include "cHttpServerQueue.h"

#include "zSocket.h"
#include "zString.h"

#include "http_test_support.h"

#include <gtest/gtest.h>

#include <netinet/tcp.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new httptest::BootEnv("httpserver"));

using httptest::Client;

// Answers POSTs to paths beginning with "/rec" with "got:" and the body, and
// keeps what it was given.
class RecordingHandler : public cHttpHandler {
public:
    bool CanHandle(int method, const zString& path, const zString&, const zString&, const char*) override {
        return method == kMethodPOST && path.StartsWith("/rec");
    }
    int Handle(zSocket* socket, int, const zString& path, const zString&, const zString& query,
               const char* body) override {
        {
            std::lock_guard<std::mutex> hold(fLock);
            fBodies.push_back(body);
            fPaths.push_back(path.Str());
            fQueries.push_back(query.Str());
        }
        const std::string reply = std::string("got:") + body;
        SendHeaders(socket, int(reply.size()), "text/plain");
        SendBytes(socket, reply.data(), int(reply.size()));
        return 0;
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(fLock);
        return fBodies.size();
    }
    std::string Body(size_t i) {
        std::lock_guard<std::mutex> hold(fLock);
        return i < fBodies.size() ? fBodies[i] : "<none>";
    }
    std::string Query(size_t i) {
        std::lock_guard<std::mutex> hold(fLock);
        return i < fQueries.size() ? fQueries[i] : "<none>";
    }

private:
    std::mutex fLock;
    std::vector<std::string> fBodies, fPaths, fQueries;
};

// Takes nothing; counts the GETs it is asked about, per path.
class CountingHandler : public cHttpHandler {
public:
    bool CanHandle(int method, const zString& path, const zString&, const zString&, const char*) override {
        if (method == kMethodGET) {
            std::lock_guard<std::mutex> hold(fLock);
            fPaths.push_back(path.Str());
        }
        return false;
    }
    size_t Count(const std::string& path) {
        std::lock_guard<std::mutex> hold(fLock);
        return size_t(std::count(fPaths.begin(), fPaths.end(), path));
    }

private:
    std::mutex fLock;
    std::vector<std::string> fPaths;
};

const char kNotFound[] =
    "<HTML><TITLE>Not Found</TITLE>\r\n\t<BODY><P>The server could not fulfill your request "
    "(Resource not found)</P>\r\n</BODY></HTML>\r\n";

std::string Post(const std::string& path, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

std::string Get(const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
}

class HttpServerTest : public testing::Test {
protected:
    void SetUp() override {
        fDir = httptest::MakeTempDir("httpserver_case");
        ASSERT_FALSE(fDir.empty());
        httptest::Run("mkdir -p '" + fDir + "/www/sub'", nullptr);
        httptest::WriteFile(fDir + "/www/page.html", "<p>hello</p>");
        httptest::WriteFile(fDir + "/www/sub/archive.zip", std::string("PK\x03\x04\x00zip", 8));
        httptest::WriteFile(fDir + "/secret.txt", "outside");
        httptest::WriteFile(fDir + "/wwwsecret.txt", "sibling");
    }
    void TearDown() override {
        fServer.reset();
        if (fRecorder) fRecorder->Release();
        if (fCounter) fCounter->Release();
        httptest::RemoveTree(fDir);
    }

    void Start(int bufferSize, int maxClients = cHttpServer::kDefaultMaxClients) {
        fServer = std::make_unique<cHttpServer>(0, bufferSize, maxClients);
        fCounter = new CountingHandler;
        fServer->InstallHandler(fCounter);
        fRecorder = new RecordingHandler;
        fServer->InstallHandler(fRecorder);
        cHttpHandler* files = new cHttpHandlerFile((fDir + "/www").c_str());
        fServer->InstallHandler(files);
        files->Release(); // the server holds it now
        ASSERT_EQ(fServer->WaitForListening(httptest::kWaitMs, &fPort), 0);
        ASSERT_NE(fPort, 0);
    }

    // A fresh connection gets a file: the server is alive and serving.
    void ExpectServing() {
        Client probe(fPort);
        ASSERT_TRUE(probe.Connected());
        ASSERT_TRUE(probe.Send(Get("/page.html")));
        std::string head, body;
        ASSERT_TRUE(probe.ReadReply(head, body));
        EXPECT_EQ(body, "<p>hello</p>");
    }

    std::string fDir;
    std::unique_ptr<cHttpServer> fServer;
    RecordingHandler* fRecorder = nullptr;
    CountingHandler* fCounter = nullptr;
    unsigned short fPort = 0;
};

TEST(cHttpServerParse, RequestHeads) {
    struct Case {
        const char* text;
        int result, method;
        const char *path, *extension, *query;
        int contentLength;
    } cases[] = {
        {"GET /a/b.html?x=1 HTTP/1.1\r\n\r\n", 0, cHttpHandler::kMethodGET, "/a/b.html", "html", "x=1", 0},
        {"GET /a/b HTTP/1.1\r\n\r\n", 0, cHttpHandler::kMethodGET, "/a/b", "", "", 0},
        {"get\t \t/x.zip HTTP/1.1\r\n", 0, cHttpHandler::kMethodGET, "/x.zip", "zip", "", 0},
        {"post /rpc HTTP/1.1\r\ncontent-LENGTH:  42\r\n\r\n", 0, cHttpHandler::kMethodPOST, "/rpc", "", "",
         42},
        {"POST /r?a=b&c=d\tHTTP/1.1\r\nContent-Length: x\r\n", 0, cHttpHandler::kMethodPOST, "/r", "",
         "a=b&c=d", 0},
        {"POST /r HTTP/1.1\r\nContent-Length: 99999999999\r\n", 0, cHttpHandler::kMethodPOST, "/r", "", "",
         2147483647},
        {"GET.v /p HTTP/1.1\r\n", 0, cHttpHandler::kMethodGET, "/p", "v /p", "",
         0}, // the "." search runs back
        // Only a header of that name gives a length, not a longer name or the query.
        {"GET /p HTTP/1.1\r\nX-Content-Length: 5\r\n\r\n", 0, cHttpHandler::kMethodGET, "/p", "", "", 0},
        {"GET /p?Content-Length:5 HTTP/1.1\r\n\r\n", 0, cHttpHandler::kMethodGET, "/p", "",
         "Content-Length:5", 0},
        {"GET /p HTTP/1.1\r\nX-A: Content-Length: 5\r\n\r\n", 0, cHttpHandler::kMethodGET, "/p", "", "", 0},
        {"GET", -1, 0, "", "", "", 0},
        {"PUT /a HTTP/1.1\r\n\r\n", -1, 0, "", "", "", 0},
        {"HEAD /a HTTP/1.1\r\n\r\n", -1, 0, "", "", "", 0},
    };
    for (const Case& c : cases) {
        int method = 0, length = -5;
        zString path, extension, query;
        const int result = cHttpServer::parse_buffer(c.text, int(std::strlen(c.text)), &method, &path,
                                                     &extension, &query, &length);
        ASSERT_EQ(result, c.result) << c.text;
        if (result != 0) continue;
        EXPECT_EQ(method, c.method) << c.text;
        EXPECT_STREQ(path, c.path) << c.text;
        EXPECT_STREQ(extension, c.extension) << c.text;
        EXPECT_STREQ(query, c.query) << c.text;
        EXPECT_EQ(length, c.contentLength) << c.text;
    }
}

TEST_F(HttpServerTest, CurlFetchesFiles) {
    ASSERT_TRUE(httptest::HasTool("curl")) << "curl is in the package list and must be installed";
    Start(4095);
    struct Case {
        const char* path;
        std::string body;
        const char* type;
    } cases[] = {
        {"/page.html", "<p>hello</p>", "text/html"},
        {"/sub/archive.zip", std::string("PK\x03\x04\x00zip", 8), "application/zip"},
        {"/missing.html", kNotFound, "text/html"},
    };
    for (const Case& c : cases) {
        const std::string out = fDir + "/curl_body", headers = fDir + "/curl_head";
        int status = -1;
        const std::string code =
            httptest::Run("curl -s -o '" + out + "' -D '" + headers + "' -w '%{http_code}' " +
                              "http://127.0.0.1:" + std::to_string(fPort) + c.path,
                          &status);
        EXPECT_EQ(status, 0) << c.path;
        EXPECT_EQ(code, "200") << c.path; // a missing file too: its page comes with "200 OK"
        EXPECT_EQ(httptest::ReadFile(out), c.body) << c.path;
        const std::string head = httptest::ReadFile(headers);
        EXPECT_NE(head.find("Server: quor_httpd/0.1.0\r\n"), std::string::npos) << head;
        EXPECT_NE(head.find(std::string("Content-Type: ") + c.type + "\r\n"), std::string::npos) << head;
        EXPECT_NE(head.find("Connection: Keep-Alive\r\n"), std::string::npos) << head;
    }
}

TEST_F(HttpServerTest, PathsOutsideTheFolderAreNotFound) {
    Start(64);
    const char* paths[] = {
        "/missing.html", "/../secret.txt", "/sub/../../secret.txt", "/..", "secret.txt", "/", "/sub"};
    Client client(fPort);
    ASSERT_TRUE(client.Connected());
    for (const char* path : paths) {
        ASSERT_TRUE(client.Send(Get(path))) << path;
        std::string head, body;
        ASSERT_TRUE(client.ReadReply(head, body)) << path;
        EXPECT_EQ(head,
                  "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nServer: quor_httpd/0.1.0\r\nContent-Type: "
                  "text/html\r\nContent-Length: 126\r\n\r\n")
            << path;
        EXPECT_EQ(body, kNotFound) << path;
    }
    // A ".." inside a name is no parent step.
    httptest::WriteFile(fDir + "/www/a..b.html", "dots");
    ASSERT_TRUE(client.Send(Get("/a..b.html")));
    std::string head, body;
    ASSERT_TRUE(client.ReadReply(head, body));
    EXPECT_EQ(body, "dots");
}

TEST_F(HttpServerTest, RequestInThreePiecesIsHandledOnceWhenComplete) {
    Start(64);
    Client client(fPort);
    ASSERT_TRUE(client.Connected());
    const std::string body = "0123456789";
    const std::string request = Post("/rec?q=1", body);
    const size_t head = request.size() - body.size();
    ASSERT_TRUE(client.Send(request.substr(0, head)));
    ASSERT_TRUE(client.Send(request.substr(head, 5)));
    // Another connection's answer means the server has read both pieces.
    ExpectServing();
    EXPECT_EQ(fRecorder->Count(), 0u);
    EXPECT_EQ(client.Available(), "");
    ASSERT_TRUE(client.Send(request.substr(head + 5)));
    std::string replyHead, reply;
    ASSERT_TRUE(client.ReadReply(replyHead, reply));
    EXPECT_EQ(reply, "got:" + body);
    EXPECT_EQ(fRecorder->Count(), 1u);
    EXPECT_EQ(fRecorder->Query(0), "q=1");
}

TEST_F(HttpServerTest, RequestWithoutLengthHasNoBody) {
    Start(4095);
    Client client(fPort);
    ASSERT_TRUE(client.Connected());
    // What follows a head without a length is the next request, never a body.
    ASSERT_TRUE(client.Send("POST /rec HTTP/1.1\r\nHost: x\r\n\r\n" + Post("/rec", "next")));
    std::string head, reply;
    ASSERT_TRUE(client.ReadReply(head, reply));
    EXPECT_EQ(reply, "got:");
    ASSERT_TRUE(client.ReadReply(head, reply));
    EXPECT_EQ(reply, "got:next");
    // A length named elsewhere than as a header does not make a GET wait for a body.
    ASSERT_TRUE(client.Send("GET /page.html?Content-Length:5 HTTP/1.1\r\nX-Content-Length: 5\r\n\r\n"));
    ASSERT_TRUE(client.ReadReply(head, reply));
    EXPECT_EQ(reply, "<p>hello</p>");
}

TEST_F(HttpServerTest, RequestsBackToBackAreEachAnswered) {
    Start(64);
    Client client(fPort);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(Post("/rec", "one") + Get("/page.html") + Post("/rec", "three")));
    std::string head, body;
    ASSERT_TRUE(client.ReadReply(head, body));
    EXPECT_EQ(body, "got:one");
    ASSERT_TRUE(client.ReadReply(head, body));
    EXPECT_EQ(body, "<p>hello</p>");
    ASSERT_TRUE(client.ReadReply(head, body));
    EXPECT_EQ(body, "got:three");
}

TEST_F(HttpServerTest, LongHeaderLinesSpanManyReads) {
    Start(64);
    Client client(fPort);
    ASSERT_TRUE(client.Connected());
    const std::string body(5000, 'b');
    ASSERT_TRUE(client.Send("POST /rec HTTP/1.1\r\nX-Long: " + std::string(20000, 'h') +
                            "\r\nContent-Length: 5000\r\n\r\n" + body));
    std::string head, reply;
    ASSERT_TRUE(client.ReadReply(head, reply));
    EXPECT_EQ(reply, "got:" + body);
}

const char kZeroInHead[] = "GET /page.html\0 HTTP/1.1\r\n\r\n";

TEST_F(HttpServerTest, BrokenRequestsLeaveTheOtherClientsServed) {
    Start(64);
    struct Case {
        const char* what;
        std::string bytes;
        bool closedByServer; // else: kept open without an answer
    } cases[] = {
        {"another method", "PUT /page.html HTTP/1.1\r\n\r\n", true},
        {"not HTTP at all", "\x16\x03\x01\x02\xff\x01\xfc\x03\x03\r\n\r\n", true},
        {"head never ends", "GET /page.html HTTP/1.1\r\nHost: x\r\n", false},
        {"too short", "GE", false},
        {"body shorter than its length", "POST /rec HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc", false},
        {"length beyond what is kept", "POST /rec HTTP/1.1\r\nContent-Length: 999999999\r\n\r\nabc", true},
        {"zero byte in the head", std::string(kZeroInHead, sizeof kZeroInHead - 1), true},
        {"zero byte in an unfinished head", std::string("GET /a\0b", 8), true},
    };
    for (const Case& c : cases) {
        Client bad(fPort);
        ASSERT_TRUE(bad.Connected()) << c.what;
        ASSERT_TRUE(bad.Send(c.bytes)) << c.what;
        ExpectServing();
        if (c.closedByServer) {
            EXPECT_TRUE(bad.WaitForClose()) << c.what;
        } else {
            EXPECT_EQ(bad.Available(), "") << c.what;
            EXPECT_FALSE(bad.Closed()) << c.what;
        }
        bad.Close(); // the client gives up: the server forgets the connection
        ExpectServing();
    }
    EXPECT_EQ(fRecorder->Count(), 0u);
    EXPECT_TRUE(httptest::WaitFor([&] { return fServer->ClientCount() == 0; }));
}

TEST_F(HttpServerTest, ZeroByteInTheBodyKeepsTheRequestsBehindIt) {
    Start(64);
    Client client(fPort);
    ASSERT_TRUE(client.Connected());
    const char body[] = "POST /rec HTTP/1.1\r\nContent-Length: 5\r\n\r\nab\0cd";
    ASSERT_TRUE(client.Send(std::string(body, sizeof body - 1) + Get("/page.html")));
    std::string head, reply;
    ASSERT_TRUE(client.ReadReply(head, reply));
    EXPECT_EQ(reply, "got:ab"); // handlers take the body as text
    ASSERT_TRUE(client.ReadReply(head, reply));
    EXPECT_EQ(reply, "<p>hello</p>");
}

TEST_F(HttpServerTest, TextBeyondTheLimitClosesTheConnection) {
    Start(4095);
    Client client(fPort);
    ASSERT_TRUE(client.Connected());
    // A head that never ends: the server stops collecting it at its limit.
    const std::string chunk = "GET /" + std::string(65536, 'x');
    bool closed = false;
    for (int i = 0; i < 200 && !closed; ++i)
        closed = !client.Send(chunk);
    EXPECT_TRUE(closed || client.WaitForClose());
    ExpectServing();
}

TEST_F(HttpServerTest, ContinueIsSentWhenTheClientWaitsForIt) {
    Start(64);
    Client client(fPort);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send("POST /rec HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n"));
    EXPECT_EQ(client.ReadBytes(25), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(client.Send("body"));
    std::string head, reply;
    ASSERT_TRUE(client.ReadReply(head, reply));
    EXPECT_EQ(reply, "got:body");
}

TEST_F(HttpServerTest, FullServerDropsItsLongestIdleConnection) {
    Start(64, 2);
    Client first(fPort), second(fPort);
    std::string head, body;
    for (Client* client : {&first, &second}) {
        ASSERT_TRUE(client->Connected());
        ASSERT_TRUE(client->Send(Get("/page.html")));
        ASSERT_TRUE(client->ReadReply(head, body));
    }
    ASSERT_EQ(fServer->ClientCount(), 2);
    // A newcomer is served at once; the connection quiet longest makes room.
    Client third(fPort);
    ASSERT_TRUE(third.Connected());
    ASSERT_TRUE(third.Send(Get("/page.html")));
    ASSERT_TRUE(third.ReadReply(head, body));
    EXPECT_EQ(body, "<p>hello</p>");
    EXPECT_TRUE(first.WaitForClose());
    ASSERT_TRUE(second.Send(Get("/page.html")));
    ASSERT_TRUE(second.ReadReply(head, body));
    EXPECT_EQ(body, "<p>hello</p>");
    EXPECT_EQ(fServer->ClientCount(), 2);
}

TEST_F(HttpServerTest, ClientsLeavingTogetherDoNotDisturbTheOthers) {
    Start(64);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 12; ++i) {
        clients.push_back(std::make_unique<Client>(fPort));
        ASSERT_TRUE(clients.back()->Connected());
    }
    ASSERT_TRUE(httptest::WaitFor([&] { return fServer->ClientCount() == 12; }));
    // Every other one leaves while the rest ask at the same moment.
    for (size_t i = 0; i < clients.size(); i += 2)
        clients[i]->Close();
    for (size_t i = 1; i < clients.size(); i += 2)
        ASSERT_TRUE(clients[i]->Send(Post("/rec", std::to_string(i))));
    for (size_t i = 1; i < clients.size(); i += 2) {
        std::string head, body;
        ASSERT_TRUE(clients[i]->ReadReply(head, body)) << i;
        EXPECT_EQ(body, "got:" + std::to_string(i));
    }
    EXPECT_TRUE(httptest::WaitFor([&] { return fServer->ClientCount() == 6; }));
}

TEST_F(HttpServerTest, SecondServerOnTheSamePortReportsIt) {
    Start(64);
    cHttpServer second(fPort, 64);
    unsigned short port = 1;
    EXPECT_EQ(second.WaitForListening(httptest::kWaitMs, &port), -1);
    EXPECT_EQ(port, 0);
    ExpectServing();
}

TEST_F(HttpServerTest, StopEndsTheLoopWithClientsStillConnected) {
    Start(64);
    Client idle(fPort), partial(fPort);
    ASSERT_TRUE(partial.Send("POST /rec HTTP/1.1\r\nContent-Length: 50\r\n\r\nabc"));
    ASSERT_TRUE(httptest::WaitFor([&] { return fServer->ClientCount() == 2; }));
    fServer->Stop();
    fServer.reset(); // waits for the thread; the connections close with it
    EXPECT_TRUE(idle.WaitForClose());
    EXPECT_TRUE(partial.WaitForClose());
}

// Found by fuzzing: a head with another method, followed by more text, once
// completed a request with no method at all.
TEST(cHttpServerData, TextThatCanNeverBeARequestStaysUnusable) {
    const std::string input = "geContent-Length:nt-Contteneg-Lnth:le100-continue\r\nent-Length: 5\r\n\r\n"
                              "helloGET /a/b.html?x=1ngth:   \r\n\r\nbody";
    cHttpServerData client(nullptr);
    cHttpRequest request;
    int unusable = 0;
    for (size_t at = 0; at < input.size(); at += 7) {
        const std::string piece = input.substr(at, 7);
        client.Append(piece.c_str(), int(piece.size()));
        int state;
        while ((state = client.TakeRequest(request)) == cHttpServerData::kComplete)
            ADD_FAILURE() << "a request with method " << std::hex << request.method;
        if (state == cHttpServerData::kUnusable) ++unusable;
    }
    EXPECT_GT(unusable, 1); // reported again for every later piece
    EXPECT_EQ(client.TakeRequest(request), cHttpServerData::kUnusable);
}

TEST(cHttpHandler, SendWaitsWhileThePeersWindowIsFull) {
    std::unique_ptr<zSocket> listener(zSocket::Factory());
    unsigned short port = 0;
    ASSERT_EQ(listener->Create(0), 0);
    ASSERT_EQ(listener->Bind(0), 0);
    ASSERT_EQ(listener->Listen(3), 0);
    ASSERT_EQ(listener->GetLocalPort(&port), 0);
    Client client(port);
    bool ready = false;
    ASSERT_EQ(listener->SelectRead(httptest::kWaitMs, &ready), 0);
    zSocket* accepted = nullptr;
    ASSERT_EQ(listener->Accept(&accepted, 0), 0);
    std::unique_ptr<zSocket> server(accepted);
    // Fill the window until the socket would block: the next send starts on a full window.
    std::string filler;
    const std::string block(4096, 'f');
    for (ssize_t n;
         (n = send(server->Descriptor(), block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL)) > 0;)
        filler.append(block, 0, size_t(n));
    const std::string payload = "payload after a full window";
    // A file range goes out the same way, outside a server's reply too.
    const std::string dir = httptest::MakeTempDir("httpsend");
    httptest::WriteFile(dir + "/f.bin", "0123456789abcdef");
    const int fd = open((dir + "/f.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int result = -99, fileResult = -99;
    std::thread sender([&] {
        result = cHttpHandler::SendBytes(server.get(), payload.data(), int(payload.size()));
        fileResult = cHttpHandler::SendFile(server.get(), fd, 3, 10);
    });
    const std::string got = client.ReadBytes(filler.size() + payload.size() + 10);
    sender.join();
    httptest::RemoveTree(dir);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(fileResult, 0);
    EXPECT_EQ(got.size(), filler.size() + payload.size() + 10);
    EXPECT_EQ(got.substr(filler.size()), payload + "3456789abc");
}

// True once the peer has closed the connection (without waiting).
bool PeerClosed(int fd) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 0) <= 0) return false;
    char byte;
    const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

TEST_F(HttpServerTest, ConnectionHeaderAndVersionDecideWhetherTheConnectionStays) {
    Start(4095);
    struct Case {
        const char* request;
        bool closes;
    } cases[] = {
        {"GET /page.html HTTP/1.0\r\n\r\n", true},
        {"GET /page.html HTTP/1.1\r\nConnection: close\r\n\r\n", true},
        {"GET /page.html HTTP/1.1\r\nconnection: TE, Close\r\n\r\n", true},
        {"GET /page.html HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", false},
        {"GET /page.html HTTP/1.1\r\n\r\n", false},
        {"GET /page.html HTTP/1.1\r\nX-Connection: close\r\n\r\n", false},
        {"GET /missing.html HTTP/1.0\r\n\r\n", true},
    };
    for (const Case& c : cases) {
        Client client(fPort);
        ASSERT_TRUE(client.Connected()) << c.request;
        ASSERT_TRUE(client.Send(c.request)) << c.request;
        std::string head, body;
        ASSERT_TRUE(client.ReadReply(head, body)) << c.request;
        EXPECT_NE(head.find(c.closes ? "\r\nConnection: close\r\n" : "\r\nConnection: Keep-Alive\r\n"),
                  std::string::npos)
            << c.request << head;
        if (c.closes) {
            EXPECT_TRUE(client.WaitForClose()) << c.request;
        } else {
            ASSERT_TRUE(client.Send(Get("/page.html"))) << c.request;
            ASSERT_TRUE(client.ReadReply(head, body)) << c.request;
            EXPECT_EQ(body, "<p>hello</p>") << c.request;
        }
    }
    // A request that closes ends the connection: what was sent behind it is not served.
    Client client(fPort);
    ASSERT_TRUE(client.Send("GET /page.html HTTP/1.1\r\nConnection: close\r\n\r\n" + Post("/rec", "late")));
    std::string head, body;
    ASSERT_TRUE(client.ReadReply(head, body));
    EXPECT_TRUE(client.WaitForClose());
    EXPECT_EQ(fRecorder->Count(), 0u);
}

TEST_F(HttpServerTest, RepliesLeaveWithoutWaitingForAFullSegment) {
    Start(4095);
    Client client(fPort);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(Get("/page.html")));
    std::string head, body;
    ASSERT_TRUE(client.ReadReply(head, body));
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ASSERT_EQ(getsockname(client.Fd(), reinterpret_cast<sockaddr*>(&local), &length), 0);
    // The server runs in this process: find its end of the connection.
    int found = 0;
    for (int fd = 0; fd < 65536 && !found; ++fd) {
        sockaddr_in mine{}, peer{};
        socklen_t a = sizeof mine, b = sizeof peer;
        if (fd == client.Fd() || getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &a) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &b) != 0)
            continue;
        if (mine.sin_family != AF_INET || ntohs(mine.sin_port) != fPort || peer.sin_port != local.sin_port)
            continue;
        int noDelay = 0;
        socklen_t size = sizeof noDelay;
        ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
        EXPECT_NE(noDelay, 0);
        found = fd;
    }
    EXPECT_NE(found, 0) << "the server's socket was not found";
}

TEST_F(HttpServerTest, OnlyRegularFilesInsideTheFolderAreServed) {
    const std::string www = fDir + "/www";
    ASSERT_EQ(symlink("../secret.txt", (www + "/up.html").c_str()), 0);
    ASSERT_EQ(symlink((fDir + "/secret.txt").c_str(), (www + "/absolute.html").c_str()), 0);
    ASSERT_EQ(symlink((fDir + "/www").c_str(), (www + "/loop").c_str()), 0);
    ASSERT_EQ(symlink(fDir.c_str(), (www + "/parent").c_str()), 0);
    ASSERT_EQ(mkfifo((www + "/fifo.html").c_str(), 0600), 0);
    ASSERT_EQ(symlink("fifo.html", (www + "/tofifo.html").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", (www + "/zero.html").c_str()), 0);
    ASSERT_EQ(symlink("page.html", (www + "/alias.html").c_str()), 0);
    ASSERT_EQ(symlink((www + "/page.html").c_str(), (www + "/sub/absalias.html").c_str()), 0);
    ASSERT_EQ(symlink("../www/page.html", (www + "/outandin.html").c_str()), 0);
    Start(4095);
    struct Case {
        const char* path;
        std::string body;
    } cases[] = {
        {"/up.html", kNotFound},
        {"/absolute.html", kNotFound},
        {"/parent/secret.txt", kNotFound},
        {"/fifo.html", kNotFound},
        {"/tofifo.html", kNotFound},
        {"/zero.html", kNotFound},
        {"/alias.html", "<p>hello</p>"},
        {"/sub/absalias.html", "<p>hello</p>"},
        {"/outandin.html", "<p>hello</p>"}, // a link out of the folder and back into it
        {"/loop/page.html", "<p>hello</p>"},
    };
    Client client(fPort);
    ASSERT_TRUE(client.Connected());
    for (const Case& c : cases) {
        ASSERT_TRUE(client.Send(Get(c.path))) << c.path;
        std::string head, body;
        ASSERT_TRUE(client.ReadReply(head, body)) << c.path;
        EXPECT_EQ(body, c.body) << c.path;
    }
}

// The folder is the one its name leads to at each request: one put in its
// place while the server runs is served, and none is while the name leads nowhere.
TEST_F(HttpServerTest, AFolderReplacedWhileServingIsTheOneServed) {
    Start(4095);
    const std::string www = fDir + "/www";
    Client client(fPort);
    ASSERT_TRUE(client.Connected());
    const auto fetch = [&](const char* path) {
        std::string head, body;
        EXPECT_TRUE(client.Send(Get(path)));
        EXPECT_TRUE(client.ReadReply(head, body));
        return body;
    };
    EXPECT_EQ(fetch("/page.html"), "<p>hello</p>");
    ASSERT_EQ(rename(www.c_str(), (fDir + "/old").c_str()), 0);
    EXPECT_EQ(fetch("/page.html"), kNotFound);
    httptest::Run("mkdir -p '" + www + "'", nullptr);
    httptest::WriteFile(www + "/page.html", "<p>new</p>");
    EXPECT_EQ(fetch("/page.html"), "<p>new</p>");
    ASSERT_EQ(rename(www.c_str(), (fDir + "/newer").c_str()), 0);
    ASSERT_EQ(rename((fDir + "/old").c_str(), www.c_str()), 0);
    EXPECT_EQ(fetch("/page.html"), "<p>hello</p>");
    EXPECT_EQ(fetch("/sub/archive.zip"), std::string("PK\x03\x04\x00zip", 8));
}

// A file served once is served as it is at each later request: changed in
// place, replaced, cut, grown, removed or turned into a link or a FIFO.
TEST_F(HttpServerTest, AFileChangedAfterItWasServedIsServedAsItIsNow) {
    const std::string www = fDir + "/www";
    const std::string large(cHttpHandler::kOneWriteBytes + 1, 'L');
    const auto replace = [&](const std::string& name, const std::string& bytes) {
        httptest::WriteFile(www + "/new.tmp", bytes);
        return rename((www + "/new.tmp").c_str(), (www + "/" + name).c_str()) == 0;
    };
    const auto relink = [&](const std::string& name, const std::string& target) {
        return unlink((www + "/" + name).c_str()) == 0 &&
               symlink(target.c_str(), (www + "/" + name).c_str()) == 0;
    };
    struct Case {
        const char* name;
        std::function<bool(const std::string& name)> change;
        std::string body;
    } cases[] = {
        {"inplace.html",
         [&](const std::string& name) {
             // Same length, same inode: only the bytes differ.
             const int fd = open((www + "/" + name).c_str(), O_WRONLY);
             const bool ok = fd >= 0 && pwrite(fd, "<p>again</p>", 12, 0) == 12;
             if (fd >= 0) close(fd);
             return ok;
         },
         "<p>again</p>"},
        {"renamed.html", [&](const std::string& name) { return replace(name, "<p>renamed</p>"); },
         "<p>renamed</p>"},
        {"shorter.html",
         [&](const std::string& name) { return truncate((www + "/" + name).c_str(), 3) == 0; }, "<p>"},
        {"grown.html", [&](const std::string& name) { return replace(name, large); }, large},
        {"removed.html", [&](const std::string& name) { return unlink((www + "/" + name).c_str()) == 0; },
         kNotFound},
        {"linkout.html", [&](const std::string& name) { return relink(name, fDir + "/secret.txt"); },
         kNotFound},
        {"linkin.html", [&](const std::string& name) { return relink(name, "page.html"); }, "<p>hello</p>"},
        {"fifo.html",
         [&](const std::string& name) {
             return unlink((www + "/" + name).c_str()) == 0 && mkfifo((www + "/" + name).c_str(), 0600) == 0;
         },
         kNotFound},
    };
    for (const Case& c : cases)
        httptest::WriteFile(www + "/" + c.name, "<p>first</p>");
    Start(4095);
    Client client(fPort);
    ASSERT_TRUE(client.Connected());
    const auto fetch = [&](const std::string& path) {
        std::string head, body;
        EXPECT_TRUE(client.Send(Get(path)));
        EXPECT_TRUE(client.ReadReply(head, body)) << path;
        return body;
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(fetch(std::string("/") + c.name), "<p>first</p>") << c.name;
        ASSERT_TRUE(c.change(c.name)) << c.name;
        for (int i = 0; i < 2; ++i) {
            const std::string body = fetch(std::string("/") + c.name);
            EXPECT_EQ(body.size(), c.body.size()) << c.name << " " << i;
            EXPECT_TRUE(body == c.body) << c.name << " " << i << ": " << body.substr(0, 80);
        }
    }
}

// More files than the server keeps at hand, asked for in turn: each request
// gets its own file.
TEST_F(HttpServerTest, ManyFilesInTurnEachGetTheirOwnBytes) {
    const int kFiles = 80;
    for (int i = 0; i < kFiles; ++i)
        httptest::WriteFile(fDir + "/www/f" + std::to_string(i) + ".html", "file " + std::to_string(i));
    Start(4095);
    Client client(fPort);
    ASSERT_TRUE(client.Connected());
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kFiles; ++i) {
            const int n = round == 1 ? kFiles - 1 - i : i;
            ASSERT_TRUE(client.Send(Get("/f" + std::to_string(n) + ".html")));
            std::string head, body;
            ASSERT_TRUE(client.ReadReply(head, body));
            EXPECT_EQ(body, "file " + std::to_string(n)) << round;
        }
    }
}

TEST_F(HttpServerTest, IdleAndSlowConnectionsAreClosed) {
    Start(4095);
    fServer->SetTimeouts(1000, 1000, 0);
    Client idle(fPort), served(fPort), slow(fPort);
    ASSERT_TRUE(idle.Connected() && served.Connected() && slow.Connected());
    std::string head, body;
    ASSERT_TRUE(served.Send(Get("/page.html")));
    ASSERT_TRUE(served.ReadReply(head, body));
    // A head that arrives a byte at a time stays busy but never ends.
    ASSERT_TRUE(slow.Send("GET /page.html HTTP/1.1\r\nX-Slow: "));
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        while (!stop && send(slow.Fd(), "a", 1, MSG_NOSIGNAL) == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    EXPECT_TRUE(idle.WaitForClose());
    EXPECT_TRUE(served.WaitForClose());
    EXPECT_TRUE(httptest::WaitFor([&] { return PeerClosed(slow.Fd()); }));
    stop = true;
    trickle.join();
    ExpectServing();
}

TEST_F(HttpServerTest, IdleAndSlowFloodsDoNotKeepClientsOut) {
    ASSERT_TRUE(httptest::HasTool("curl")) << "curl is in the package list and must be installed";
    // Thousands of connections need descriptors on both ends.
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_cur < 8192) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
    }
    ASSERT_GE(files.rlim_cur, rlim_t(3000)) << "the descriptor limit is too low for this test";
    Start(4095);

    std::vector<std::unique_ptr<Client>> idle, slow;
    for (int i = 0; i < 2000; ++i) {
        idle.push_back(std::make_unique<Client>(fPort));
        ASSERT_TRUE(idle.back()->Connected()) << i;
    }
    for (int i = 0; i < 260; ++i) {
        slow.push_back(std::make_unique<Client>(fPort));
        ASSERT_TRUE(slow.back()->Connected()) << i;
        slow.back()->Send("GET /page.html HTTP/1.1\r\nX-Slow: ");
    }
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        while (!stop) {
            for (auto& client : slow)
                send(client->Fd(), "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(fPort) + "/page.html";
    for (int i = 0; i < 10; ++i) {
        int status = -1;
        const std::string body = httptest::Run("curl -s --max-time 60 " + url + " " + url, &status);
        EXPECT_EQ(status, 0) << i;
        EXPECT_EQ(body, "<p>hello</p><p>hello</p>") << i;
    }
    stop = true;
    trickle.join();
    EXPECT_LE(fServer->ClientCount(), cHttpServer::kDefaultMaxClients);
}

TEST_F(HttpServerTest, UnfinishedRequestsShareAMemoryLimit) {
    Start(4095);
    fServer->SetPendingLimit(100000);
    const std::string part = "POST /rec HTTP/1.1\r\nX-Fill: " + std::string(40000, 'x');
    std::vector<std::unique_ptr<Client>> clients;
    for (size_t i = 0; i < 2; ++i) {
        clients.push_back(std::make_unique<Client>(fPort));
        ASSERT_TRUE(clients.back()->Send(part));
        ASSERT_TRUE(httptest::WaitFor([&] { return fServer->PendingBytes() == (i + 1) * part.size(); }));
    }
    // The third one goes beyond the limit: one of the three is closed.
    clients.push_back(std::make_unique<Client>(fPort));
    ASSERT_TRUE(clients.back()->Send(part));
    auto closedCount = [&] {
        int closed = 0;
        for (auto& client : clients)
            closed += PeerClosed(client->Fd()) ? 1 : 0;
        return closed;
    };
    ASSERT_TRUE(httptest::WaitFor([&] { return closedCount() == 1; }));
    EXPECT_TRUE(httptest::WaitFor([&] { return fServer->PendingBytes() == 2 * part.size(); }));
    ExpectServing();
    EXPECT_EQ(closedCount(), 1);
}

TEST_F(HttpServerTest, PeerThatDoesNotReadIsDropped) {
    httptest::WriteFile(fDir + "/www/big.bin", std::string(size_t(32) << 20, 'b'));
    Start(4095);
    fServer->SetTimeouts(0, 0, 1000);
    Client stuck(fPort);
    ASSERT_TRUE(stuck.Connected());
    std::string requests;
    for (int i = 0; i < 4; ++i)
        requests += Get("/big.bin");
    ASSERT_TRUE(stuck.Send(requests));
    ASSERT_TRUE(httptest::WaitFor([&] { return fCounter->Count("/big.bin") == 1; }));
    // The others are served once its send has given up, and its other
    // requests are never served.
    ExpectServing();
    EXPECT_TRUE(httptest::WaitFor([&] { return fServer->ClientCount() == 0; }));
    ExpectServing();
    EXPECT_EQ(fCounter->Count("/big.bin"), 1u);
}

TEST_F(HttpServerTest, ManyPipelinedRequestsAreAnsweredInTurn) {
    Start(4095);
    Client busy(fPort);
    ASSERT_TRUE(busy.Connected());
    std::string requests;
    for (int i = 0; i < 50; ++i)
        requests += Post("/rec", std::to_string(i));
    ASSERT_TRUE(busy.Send(requests));
    ExpectServing();
    for (int i = 0; i < 50; ++i) {
        std::string head, body;
        ASSERT_TRUE(busy.ReadReply(head, body)) << i;
        EXPECT_EQ(body, "got:" + std::to_string(i));
    }
}

// A file of `size` bytes whose every 8-byte cell names the file and its place,
// so that a byte out of order or from another reply shows.
std::string Numbered(char tag, size_t size) {
    std::string bytes(size, tag);
    char cell[16];
    for (size_t at = 0; at + 8 <= size; at += 8) {
        std::snprintf(cell, sizeof cell, "%c%07zx", tag, (at / 8) & 0xfffffff);
        bytes.replace(at, 8, cell, 8);
    }
    return bytes;
}

TEST(cHttpServerQueue, WritesMemoryAndFileRangesInOrderAsThePeerTakesThem) {
    const std::string dir = httptest::MakeTempDir("httpqueue");
    ASSERT_FALSE(dir.empty());
    const std::string file = Numbered('f', 300000);
    httptest::WriteFile(dir + "/f.bin", file);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    const int small = 4096;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    {
        cHttpServerQueue queue;
        const int fd = open((dir + "/f.bin").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        queue.Append("head|", 5);
        queue.AppendFile(fd, 1000, 200000);
        queue.Append("|tail", 5);
        EXPECT_EQ(queue.Queued(), 200010u);
        EXPECT_EQ(queue.InMemory(), 10u);
        // The peer takes nothing yet: the queue stops at the full socket.
        unsigned long long written = 0;
        EXPECT_EQ(queue.Write(pair[0], &written), cHttpServerQueue::kBlocked);
        EXPECT_GT(written, 0u);
        EXPECT_EQ(queue.Queued(), 200010u - written);
        std::string got;
        char buffer[65536];
        int state = cHttpServerQueue::kBlocked;
        while (state == cHttpServerQueue::kBlocked) {
            pollfd pfd{pair[1], POLLIN, 0};
            ASSERT_GT(poll(&pfd, 1, httptest::kWaitMs), 0) << "no bytes after " << got.size();
            const ssize_t n = recv(pair[1], buffer, sizeof buffer, 0);
            ASSERT_GT(n, 0);
            got.append(buffer, size_t(n));
            state = queue.Write(pair[0], &written);
        }
        EXPECT_EQ(state, cHttpServerQueue::kDrained);
        EXPECT_TRUE(queue.Empty());
        EXPECT_EQ(queue.Queued(), 0u);
        while (got.size() < 200010u) {
            const ssize_t n = recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            got.append(buffer, size_t(n));
        }
        ASSERT_EQ(got.size(), 200010u);
        EXPECT_EQ(got.substr(0, 5), "head|");
        EXPECT_TRUE(got.compare(5, 200000, file, 1000, 200000) == 0);
        EXPECT_EQ(got.substr(200005), "|tail");
    }
    {
        // A file shorter than its range can never complete the reply.
        cHttpServerQueue queue;
        const int fd = open((dir + "/f.bin").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        queue.AppendFile(fd, (long long)file.size() - 10, 100);
        char buffer[64];
        int state = cHttpServerQueue::kBlocked;
        for (int turn = 0; turn < 100 && state == cHttpServerQueue::kBlocked; ++turn) {
            state = queue.Write(pair[0], nullptr);
            while (recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
            }
        }
        EXPECT_EQ(state, cHttpServerQueue::kFailed);
    }
    {
        // A peer that is gone fails the write.
        cHttpServerQueue queue;
        queue.Append("x", 1);
        close(pair[1]);
        EXPECT_EQ(queue.Write(pair[0], nullptr), cHttpServerQueue::kFailed);
        EXPECT_FALSE(queue.Empty());
    }
    close(pair[0]);
    httptest::RemoveTree(dir);
}

TEST_F(HttpServerTest, ClientsThatStopReadingHoldNobodyAndGetTheirRepliesWhole) {
    ASSERT_TRUE(httptest::HasTool("curl")) << "curl is in the package list and must be installed";
    // Each file is larger than what the kernel buffers for one connection.
    const size_t size = size_t(8) << 20;
    const char tags[] = {'a', 'b', 'c', 'd'};
    for (char tag : tags)
        httptest::WriteFile(fDir + "/www/big" + tag + ".bin", Numbered(tag, size));
    Start(4095);
    // Long enough that no slow client is dropped while the test runs.
    fServer->SetTimeouts(0, 0, 600000);
    // Large files with a small page between them, pipelined; nobody reads yet.
    std::string requests;
    for (char tag : tags)
        requests += Get(std::string("/big") + tag + ".bin") + (tag == 'b' ? Get("/page.html") : "");
    std::vector<std::unique_ptr<Client>> slow;
    for (int i = 0; i < 3; ++i) {
        slow.push_back(std::make_unique<Client>(fPort, 4096));
        ASSERT_TRUE(slow.back()->Connected()) << i;
        ASSERT_TRUE(slow.back()->Send(requests)) << i;
    }
    ASSERT_TRUE(httptest::WaitFor([&] { return fCounter->Count("/biga.bin") == 3; }))
        << "the first large request of each slow client was not taken";

    // The others are served while the slow ones have read nothing.
    Client other(fPort);
    ASSERT_TRUE(other.Connected());
    ASSERT_TRUE(other.Send(Post("/rec", "quick")));
    std::string head, body;
    ASSERT_TRUE(other.ReadReply(head, body)) << "no reply while slow clients hold their replies";
    EXPECT_EQ(body, "got:quick");
    int status = -1;
    const std::string page = httptest::Run(
        "curl -s --max-time 60 http://127.0.0.1:" + std::to_string(fPort) + "/page.html", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(page, "<p>hello</p>");
    for (auto& client : slow)
        EXPECT_FALSE(PeerClosed(client->Fd()));
    // curl's connection is counted until the server's thread has seen it close.
    EXPECT_TRUE(httptest::WaitFor([&] { return fServer->ClientCount() == 4; })) << fServer->ClientCount();

    // Reading again, each slow client gets its replies whole and in order.
    for (size_t i = 0; i < slow.size(); ++i) {
        for (char tag : tags) {
            ASSERT_TRUE(slow[i]->ReadReply(head, body)) << i << tag;
            EXPECT_EQ(Client::ContentLength(head), long(size)) << i << tag;
            EXPECT_TRUE(body == Numbered(tag, size)) << "reply " << tag << " of client " << i << " differs";
            if (tag == 'b') {
                ASSERT_TRUE(slow[i]->ReadReply(head, body)) << i;
                EXPECT_EQ(body, "<p>hello</p>") << i;
            }
        }
    }
    // Their connections stay open for more.
    ASSERT_TRUE(slow[0]->Send(Get("/page.html")));
    ASSERT_TRUE(slow[0]->ReadReply(head, body));
    EXPECT_EQ(body, "<p>hello</p>");
}

TEST_F(HttpServerTest, ConnectionEndsOnlyAfterItsLastReplyIsOut) {
    const std::string big = Numbered('z', size_t(6) << 20);
    httptest::WriteFile(fDir + "/www/big.bin", big);
    Start(4095);
    struct Case {
        const char* name;
        std::string requests;
        bool halfClose; // the peer stops sending right after its requests
    } cases[] = {
        {"close", Get("/page.html") + "GET /big.bin HTTP/1.1\r\nConnection: close\r\n\r\n", false},
        {"half-close", Get("/page.html") + Get("/big.bin"), true},
        {"unusable after", Get("/page.html") + Get("/big.bin") + "BREW /pot HTTP/1.1\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        Client client(fPort, 4096);
        ASSERT_TRUE(client.Connected()) << c.name;
        ASSERT_TRUE(client.Send(c.requests)) << c.name;
        if (c.halfClose) shutdown(client.Fd(), SHUT_WR);
        ASSERT_TRUE(httptest::WaitFor([&] { return fServer->ClientCount() == 1; })) << c.name;
        std::string head, body;
        ASSERT_TRUE(client.ReadReply(head, body)) << c.name;
        EXPECT_EQ(body, "<p>hello</p>") << c.name;
        ASSERT_TRUE(client.ReadReply(head, body)) << c.name;
        EXPECT_TRUE(body == big) << c.name << ": the large reply was cut";
        EXPECT_TRUE(client.WaitForClose()) << c.name;
        EXPECT_TRUE(httptest::WaitFor([&] { return fServer->ClientCount() == 0; })) << c.name;
    }
}

} // namespace
