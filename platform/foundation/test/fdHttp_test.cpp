#include "foundation/fdHttp.h"
#include "foundation/fdRunLoop.h"

#include "PeerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

const std::string kPeer = HALVANE_TEST_DATA "/http_peer.py";

// Runs the calling thread's loop until the condition holds (or a generous bound passes).
template <class F> bool RunUntil(F done, int seconds = 60) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        fdRunLoop::Current()->RunFor(1.0, true);
    }
    return true;
}

// Reads a whole response the way a client of the stream does.
struct Fetch {
    std::unique_ptr<fdHttpStream> stream;
    std::string body;
    std::vector<unsigned> events;
    bool finished = false;
    unsigned lastEvent = 0;

    explicit Fetch(const fdHttpRequest& request) : stream(std::make_unique<fdHttpStream>(request)) {}

    int Start(bool persistent = true, bool follow = true, const fdHttpProxy& proxy = fdHttpProxy()) {
        stream->SetPersistent(persistent);
        stream->SetFollowRedirects(follow);
        stream->SetProxy(proxy);
        stream->SetClient(fdHttpStream::kOpenCompleted | fdHttpStream::kHasBytesAvailable |
                              fdHttpStream::kCanAcceptBytes | fdHttpStream::kErrorOccurred |
                              fdHttpStream::kEndEncountered,
                          [this](unsigned event) { OnEvent(event); });
        return stream->Open();
    }
    void OnEvent(unsigned event) {
        EXPECT_FALSE(finished) << "an event after the end";
        events.push_back(event);
        lastEvent = event;
        if (event == fdHttpStream::kHasBytesAvailable) {
            char buffer[4096];
            long n = stream->Read(buffer, sizeof buffer);
            ASSERT_GT(n, 0);
            body.append(buffer, size_t(n));
        }
        if (event == fdHttpStream::kEndEncountered || event == fdHttpStream::kErrorOccurred) finished = true;
    }
    bool Wait() {
        return RunUntil([this] { return finished; });
    }
    std::string Header(const char* name) const {
        std::string v;
        return stream->ResponseHeader(name, &v) ? v : std::string("<none>");
    }
};

std::string Pattern(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i)
        s[i] = char('a' + i % 26);
    return s;
}

// The value of "key: value" in the echo peer's answer.
std::string EchoField(const std::string& body, const std::string& key) {
    std::string needle = key + ": ";
    size_t at = body.rfind("\n" + needle);
    at = at == std::string::npos ? (body.compare(0, needle.size(), needle) == 0 ? 0 : std::string::npos)
                                 : at + 1;
    if (at == std::string::npos) return "<none>";
    size_t start = at + needle.size();
    size_t end = key == "body" ? body.size() : body.find('\n', start);
    return body.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class fdHttpEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "no_proxy",
                                 "NO_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
    }
};

using fdHttpProxyTest = fdHttpEnvironment;

TEST_F(fdHttpProxyTest, NoProxyMatching) {
    struct Case {
        const char* host;
        const char* list;
        bool bypass;
    } cases[] = {
        {"example.org", "example.org", true},
        {"www.example.org", "example.org", true},
        {"www.example.org", ".example.org", true},
        {"WWW.Example.ORG", "example.org", true},
        {"badexample.org", "example.org", false},
        {"example.org", "www.example.org", false},
        {"127.0.0.1", "localhost, 127.0.0.1", true},
        {"127.0.0.1", "localhost,127.0.0.2", false},
        {"anything", "*", true},
        {"example.org", "example.org:8080", true},
        {"[::1]", "::1", true},
        {"::1", "[::1]", true},
        {"host", "", false},
        {"host", " , ,", false},
        {"", "*", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fdHttpHostBypassesProxy(c.host, c.list), c.bypass) << c.host << " in '" << c.list << "'";
}

TEST_F(fdHttpProxyTest, ProxyFromTheEnvironment) {
    fdHttpProxy p;
    EXPECT_FALSE(fdHttpProxyForURL("http://example.org/", &p));
    EXPECT_TRUE(p.proxy.empty());

    setenv("HTTP_PROXY", "http://upper:1", 1);
    EXPECT_FALSE(fdHttpProxyForURL("http://example.org/", &p)) << "upper-case HTTP_PROXY is not honoured";
    setenv("http_proxy", "http://proxy.local:3128", 1);
    ASSERT_TRUE(fdHttpProxyForURL("http://example.org/", &p));
    EXPECT_EQ(p.proxy, "http://proxy.local:3128");
    EXPECT_FALSE(fdHttpProxyForURL("https://example.org/", &p)) << "http_proxy is for http only";

    setenv("HTTPS_PROXY", "http://secure.local:1", 1);
    ASSERT_TRUE(fdHttpProxyForURL("https://example.org/", &p));
    EXPECT_EQ(p.proxy, "http://secure.local:1");
    setenv("https_proxy", "http://lower.local:2", 1);
    ASSERT_TRUE(fdHttpProxyForURL("https://example.org/", &p));
    EXPECT_EQ(p.proxy, "http://lower.local:2");

    setenv("no_proxy", "example.org", 1);
    EXPECT_FALSE(fdHttpProxyForURL("http://www.example.org/x", &p));
    ASSERT_TRUE(fdHttpProxyForURL("http://example.com/", &p));
    EXPECT_EQ(p.noProxy, "example.org");
    EXPECT_FALSE(fdHttpProxyForURL("not a url", &p));
    // The host of each URL counts, also when the URL before was another.
    ASSERT_TRUE(fdHttpProxyForURL("http://example.com/", &p));
    EXPECT_FALSE(fdHttpProxyForURL("http://www.example.org/x", &p));
    EXPECT_FALSE(fdHttpProxyForURL("http://www.example.org/x", &p));
    EXPECT_TRUE(fdHttpProxyForURL("http://example.com/", &p));
}

TEST(fdHttpRequest, AcceptsOnlyAbsoluteHttpURLsAndSafeHeaders) {
    for (const char* url : {"http://127.0.0.1:1/", "https://example.org/a?b=c", "HTTP://example.org"})
        EXPECT_NE(fdHttpRequest::Create("GET", url), nullptr) << url;
    for (const char* url : {"ftp://example.org/", "example.org/x", "/local/path", "http://",
                            "http://exa mple.org/", "mailto:someone@example.org", ""})
        EXPECT_EQ(fdHttpRequest::Create("GET", url), nullptr) << url;
    EXPECT_EQ(fdHttpRequest::Create(nullptr, "http://example.org/"), nullptr);
    EXPECT_EQ(fdHttpRequest::Create("G T", "http://example.org/"), nullptr);
    EXPECT_EQ(fdHttpRequest::Create("GET", nullptr), nullptr);
    // The same URL asked about again, right after itself or after others, gets the same answer.
    const struct {
        const char* url;
        bool ok;
    } again[] = {{"http://127.0.0.1:1/", true}, {"http://127.0.0.1:1/", true}, {"ftp://example.org/", false},
                 {"ftp://example.org/", false}, {"http://127.0.0.1:1/", true}, {"http://", false},
                 {"https://example.org/a?b=c", true}, {"", false}, {"https://example.org/a?b=c", true}};
    for (const auto& c : again)
        EXPECT_EQ(fdHttpRequest::Create("GET", c.url) != nullptr, c.ok) << c.url;

    auto r = fdHttpRequest::Create("POST", "http://example.org/");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->SetHeader("X-One", "1"), 0);
    EXPECT_EQ(r->SetHeader("x-one", "2"), 0);
    ASSERT_NE(r->Header("X-ONE"), nullptr);
    EXPECT_STREQ(r->Header("X-ONE"), "2");
    EXPECT_EQ(r->Headers().size(), 1u);
    EXPECT_EQ(r->SetHeader("X-Evil", "a\r\nInjected: yes"), -1);
    EXPECT_EQ(r->SetHeader("X-Evil", "a\nb"), -1);
    EXPECT_EQ(r->SetHeader("Bad Name", "v"), -1);
    EXPECT_EQ(r->SetHeader("Bad:Name", "v"), -1);
    EXPECT_EQ(r->SetHeader("", "v"), -1);
    EXPECT_EQ(r->Header("X-Evil"), nullptr);
    EXPECT_EQ(r->Headers().size(), 1u);
}

class fdHttpStreamTest : public fdHttpEnvironment {
protected:
    void SetUp() override {
        fdHttpEnvironment::SetUp();
        ASSERT_NE(origin.port(), 0) << "python3 http peer did not start: " << origin.output();
    }
    PeerProcess origin{{"python3", kPeer}};
};

TEST_F(fdHttpStreamTest, BodiesOfEveryFraming) {
    struct Case {
        std::string path;
        size_t size;
        const char* length; // the Content-Length header the client sees
    } cases[] = {
        {"/bytes/0", 0, "0"},
        {"/bytes/10000", 10000, "10000"},
        {"/bytes/3000000", 3000000, "3000000"},
        {"/bytes/70000?chunked=1", 70000, "<none>"},
        {"/bytes/50000?close=1", 50000, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto request = fdHttpRequest::Create("GET", origin.url(c.path).c_str());
        ASSERT_NE(request, nullptr);
        Fetch f(*request);
        ASSERT_EQ(f.Start(), 0);
        ASSERT_TRUE(f.Wait());
        EXPECT_EQ(f.lastEvent, unsigned(fdHttpStream::kEndEncountered));
        ASSERT_FALSE(f.events.empty());
        EXPECT_EQ(f.events.front(), unsigned(fdHttpStream::kOpenCompleted));
        EXPECT_EQ(f.stream->ResponseStatusCode(), 200);
        EXPECT_EQ(f.Header("content-length"), c.length);
        EXPECT_TRUE(f.body == Pattern(c.size)) << "got " << f.body.size() << " bytes";
        EXPECT_EQ(f.stream->GetStatus(), fdHttpStream::kAtEnd);
        char b;
        EXPECT_EQ(f.stream->Read(&b, 1), 0);
    }
}

TEST_F(fdHttpStreamTest, MethodsHeadersAndBodyReachTheServer) {
    struct Case {
        const char* method;
        std::string body;
    } cases[] = {
        {"GET", ""}, {"POST", "a=1&b=2"}, {"PUT", std::string("bin\0ary", 7)}, {"DELETE", ""}, {"POST", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        auto request = fdHttpRequest::Create(c.method, origin.url("/echo").c_str());
        ASSERT_NE(request, nullptr);
        request->SetHeader("X-Test", "one two");
        request->SetHeader("Content-Length", "999"); // the body decides its own length
        request->SetBody(c.body.data(), c.body.size());
        Fetch f(*request);
        ASSERT_EQ(f.Start(), 0);
        ASSERT_TRUE(f.Wait());
        EXPECT_EQ(EchoField(f.body, "method"), c.method);
        EXPECT_EQ(EchoField(f.body, "h-x-test"), "one two");
        EXPECT_EQ(EchoField(f.body, "body"), c.body);
        EXPECT_EQ(EchoField(f.body, "h-content-type"), "<none>") << "no body type made up";
        EXPECT_EQ(EchoField(f.body, "h-expect"), "<none>");
        if (!c.body.empty()) {
            EXPECT_EQ(EchoField(f.body, "h-content-length"), std::to_string(c.body.size()));
            EXPECT_EQ(f.stream->BodyBytesSent(), (long long)c.body.size());
        }
    }
}

TEST_F(fdHttpStreamTest, EachRequestCarriesOnlyItsOwnSettings) {
    // One after the other on the thread, so the later ones may go out on
    // what the earlier ones used: nothing of an earlier request may follow.
    auto loaded = fdHttpRequest::Create("PUT", origin.url("/echo").c_str());
    ASSERT_NE(loaded, nullptr);
    loaded->SetHeader("X-Test", "loaded");
    loaded->SetHeader("Content-Type", "text/plain");
    loaded->SetBody("payload", 7);
    loaded->SetBasicCredentials("user", "s3cret");
    auto plain = fdHttpRequest::Create("GET", origin.url("/echo").c_str());
    ASSERT_NE(plain, nullptr);
    auto moved = fdHttpRequest::Create("GET", origin.url("/redirect/1").c_str());
    ASSERT_NE(moved, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            Fetch f(*loaded);
            ASSERT_EQ(f.Start(true, false), 0);
            ASSERT_TRUE(f.Wait());
            EXPECT_EQ(EchoField(f.body, "method"), "PUT");
            EXPECT_EQ(EchoField(f.body, "body"), "payload");
            EXPECT_NE(EchoField(f.body, "h-authorization"), "<none>");
        }
        {
            Fetch f(*plain);
            ASSERT_EQ(f.Start(), 0);
            ASSERT_TRUE(f.Wait());
            EXPECT_EQ(f.stream->ResponseStatusCode(), 200);
            EXPECT_EQ(EchoField(f.body, "method"), "GET");
            EXPECT_EQ(EchoField(f.body, "body"), "");
            EXPECT_EQ(EchoField(f.body, "h-x-test"), "<none>");
            EXPECT_EQ(EchoField(f.body, "h-content-type"), "<none>");
            EXPECT_EQ(EchoField(f.body, "h-authorization"), "<none>");
        }
        {
            // The earlier request did not follow redirects; this one does.
            Fetch f(*moved);
            ASSERT_EQ(f.Start(), 0);
            ASSERT_TRUE(f.Wait());
            EXPECT_EQ(f.stream->ResponseStatusCode(), 200);
            EXPECT_EQ(EchoField(f.body, "path"), "/echo");
        }
    }
}

TEST_F(fdHttpStreamTest, UploadProgressIsReported) {
    std::string big(2000000, 'x');
    auto request = fdHttpRequest::Create("POST", origin.url("/echo").c_str());
    request->SetHeader("Content-Type", "application/octet-stream");
    request->SetBody(big.data(), big.size());
    Fetch f(*request);
    ASSERT_EQ(f.Start(), 0);
    ASSERT_TRUE(f.Wait());
    EXPECT_NE(std::find(f.events.begin(), f.events.end(), unsigned(fdHttpStream::kCanAcceptBytes)),
              f.events.end());
    EXPECT_EQ(f.stream->BodyBytesSent(), (long long)big.size());
    EXPECT_EQ(EchoField(f.body, "h-content-type"), "application/octet-stream");
    EXPECT_EQ(EchoField(f.body, "body").size(), big.size());
}

TEST_F(fdHttpStreamTest, RedirectsAreFollowedOnlyWhenAsked) {
    auto request = fdHttpRequest::Create("GET", origin.url("/redirect/3").c_str());
    Fetch followed(*request);
    ASSERT_EQ(followed.Start(true, true), 0);
    ASSERT_TRUE(followed.Wait());
    EXPECT_EQ(followed.stream->ResponseStatusCode(), 200);
    EXPECT_EQ(EchoField(followed.body, "path"), "/echo");
    EXPECT_EQ(followed.Header("Location"), "<none>") << "headers are the final response's";

    Fetch kept(*request);
    ASSERT_EQ(kept.Start(true, false), 0);
    ASSERT_TRUE(kept.Wait());
    EXPECT_EQ(kept.stream->ResponseStatusCode(), 302);
    EXPECT_EQ(kept.Header("Location"), "/redirect/2");
    EXPECT_EQ(kept.body, "moved");
}

TEST_F(fdHttpStreamTest, BasicCredentials) {
    auto request = fdHttpRequest::Create("GET", origin.url("/auth").c_str());
    Fetch without(*request);
    ASSERT_EQ(without.Start(), 0);
    ASSERT_TRUE(without.Wait());
    EXPECT_EQ(without.stream->ResponseStatusCode(), 401);

    request->SetBasicCredentials("user", "s3cret");
    Fetch with(*request);
    ASSERT_EQ(with.Start(), 0);
    ASSERT_TRUE(with.Wait());
    EXPECT_EQ(with.stream->ResponseStatusCode(), 200);
    EXPECT_EQ(with.body, "welcome");
}

TEST_F(fdHttpStreamTest, PersistentConnectionsServeTheNextRequest) {
    auto request = fdHttpRequest::Create("GET", origin.url("/echo").c_str());
    auto conn = [&](bool persistent) {
        Fetch f(*request);
        EXPECT_EQ(f.Start(persistent), 0);
        EXPECT_TRUE(f.Wait());
        return EchoField(f.body, "conn");
    };
    std::string a = conn(true);
    std::string b = conn(true);
    EXPECT_EQ(a, b);
    std::string c = conn(false);
    EXPECT_NE(c, b);
    std::string d = conn(true);
    EXPECT_NE(d, c) << "a connection made without persistence is not kept";
    EXPECT_EQ(conn(true), d);
}

// A kept connection the server closes while no request uses it neither keeps
// the loop busy nor fails the next request, which goes on a new connection.
TEST_F(fdHttpStreamTest, AKeptConnectionTheServerClosesIsLetGo) {
    auto closing = fdHttpRequest::Create("GET", origin.url("/then-close").c_str());
    Fetch first(*closing);
    ASSERT_EQ(first.Start(), 0);
    ASSERT_TRUE(first.Wait());
    EXPECT_EQ(first.body, "bye");
    // Whatever the closed connection stirs is handled a few times at most;
    // a watch left on it would be ready on every pass.
    int handled = 0;
    while (handled < 100 && fdRunLoop::Current()->RunFor(0.5, true) == fdRunLoop::kRunHandledSource)
        ++handled;
    EXPECT_LT(handled, 5);
    for (int i = 0; i < 2; ++i) {
        auto echo = fdHttpRequest::Create("GET", origin.url("/echo").c_str());
        Fetch next(*echo);
        ASSERT_EQ(next.Start(), 0);
        ASSERT_TRUE(next.Wait());
        EXPECT_EQ(next.lastEvent, unsigned(fdHttpStream::kEndEncountered));
        EXPECT_EQ(EchoField(next.body, "path"), "/echo");
    }
}

TEST_F(fdHttpStreamTest, ConnectionRefusedIsAnError) {
    // A port that was just free: bind, learn, close.
    PeerProcess gone{{"python3", "-c",
                      "import socket;s=socket.socket();s.bind(('127.0.0.1',0));"
                      "print('PORT',s.getsockname()[1],flush=True)"}};
    ASSERT_NE(gone.port(), 0);
    auto request = fdHttpRequest::Create("GET", gone.url("/").c_str());
    Fetch f(*request);
    ASSERT_EQ(f.Start(), 0);
    ASSERT_TRUE(f.Wait());
    EXPECT_EQ(f.lastEvent, unsigned(fdHttpStream::kErrorOccurred));
    EXPECT_NE(f.stream->ErrorCode(), 0);
    EXPECT_STRNE(f.stream->ErrorText(), "");
    EXPECT_EQ(f.stream->GetStatus(), fdHttpStream::kError);
    char b;
    EXPECT_EQ(f.stream->Read(&b, 1), -1);
    EXPECT_FALSE(f.stream->HasResponseHeader());
}

TEST_F(fdHttpStreamTest, ThroughAProxy) {
    PeerProcess proxy{{"python3", kPeer, "--proxy"}};
    ASSERT_NE(proxy.port(), 0);
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    fdHttpProxy p;
    ASSERT_TRUE(fdHttpProxyForURL(origin.url("/").c_str(), &p));

    auto request = fdHttpRequest::Create("GET", origin.url("/bytes/5000").c_str());
    Fetch via(*request);
    ASSERT_EQ(via.Start(true, true, p), 0);
    ASSERT_TRUE(via.Wait());
    EXPECT_EQ(via.Header("Via"), "1.1 test-proxy");
    EXPECT_TRUE(via.body == Pattern(5000));

    Fetch direct(*request);
    ASSERT_EQ(direct.Start(true, true, fdHttpProxy()), 0);
    ASSERT_TRUE(direct.Wait());
    EXPECT_EQ(direct.Header("Via"), "<none>") << "an empty proxy setting means a direct connection";
}

TEST_F(fdHttpStreamTest, AClientMayReadLaterOrDeleteTheStreamFromItsCallback) {
    // Leaves the bytes unread for a while (the transfer may pause meanwhile), then reads them all.
    auto request = fdHttpRequest::Create("GET", origin.url("/bytes/4000000").c_str());
    fdHttpStream stream(*request);
    std::string body;
    bool reading = false, finished = false;
    auto drain = [&] {
        char buffer[65536];
        long n;
        while ((n = stream.Read(buffer, sizeof buffer)) > 0)
            body.append(buffer, size_t(n));
    };
    fdTimer later([&] {
        reading = true;
        drain();
    });
    stream.SetClient(fdHttpStream::kHasBytesAvailable | fdHttpStream::kEndEncountered |
                         fdHttpStream::kErrorOccurred,
                     [&](unsigned event) {
                         if (event != fdHttpStream::kHasBytesAvailable)
                             finished = true;
                         else if (reading)
                             drain();
                         else if (!later.IsValid())
                             later.Schedule(nullptr, 0.1);
                     });
    ASSERT_EQ(stream.Open(), 0);
    ASSERT_TRUE(RunUntil([&] { return finished; }));
    EXPECT_EQ(stream.GetStatus(), fdHttpStream::kAtEnd);
    EXPECT_TRUE(body == Pattern(4000000)) << "got " << body.size() << " bytes";

    auto* doomed = new fdHttpStream(*request);
    bool deleted = false;
    doomed->SetClient(fdHttpStream::kHasBytesAvailable, [&](unsigned) {
        delete doomed;
        deleted = true;
    });
    ASSERT_EQ(doomed->Open(), 0);
    ASSERT_TRUE(RunUntil([&] { return deleted; }));
    // The loop goes on serving other streams after the deletion.
    Fetch after(*request);
    ASSERT_EQ(after.Start(), 0);
    ASSERT_TRUE(after.Wait());
    EXPECT_EQ(after.body.size(), 4000000u);
}

TEST_F(fdHttpStreamTest, ThreadsRunTheirOwnTransfersAndMayEnd) {
    std::string bodies[3];
    std::vector<std::thread> threads;
    for (std::string& body : bodies)
        threads.emplace_back([&] {
            auto request = fdHttpRequest::Create("GET", origin.url("/bytes/300000").c_str());
            Fetch f(*request);
            if (f.Start() == 0 && f.Wait()) body = f.body;
        });
    for (auto& t : threads)
        t.join();
    for (const std::string& body : bodies)
        EXPECT_TRUE(body == Pattern(300000)) << body.size();
}

TEST_F(fdHttpStreamTest, OpenOnlyOnceAndOnlyOnTheCallingThreadsLoop) {
    auto request = fdHttpRequest::Create("GET", origin.url("/echo").c_str());
    fdRunLoop* other = nullptr;
    std::thread t([&] { other = fdRunLoop::Current()->Retain(); });
    t.join();
    fdHttpStream s(*request);
    int heard = 0;
    s.SetClient(~0u, [&](unsigned) { ++heard; });
    EXPECT_EQ(s.Open(other), -1);
    other->Release();
    EXPECT_EQ(s.Open(), 0);
    EXPECT_EQ(s.Open(), -1);
    EXPECT_EQ(heard, 0) << "no event within the call";
    s.Close();
    EXPECT_EQ(s.GetStatus(), fdHttpStream::kClosed);
    // A closed stream stays silent, though its open event was still to come.
    fdRunLoop::Current()->RunFor(0.1);
    EXPECT_EQ(heard, 0);
}

} // namespace
