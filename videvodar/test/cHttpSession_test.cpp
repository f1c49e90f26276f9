#include "cHttpSession.h"
#include "cLogger.h"
#include "zBase64.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zSHA1.h"

#include "../../platform/foundation/test/PeerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

namespace {

const std::string kPeer = HALVANE_TEST_DATA "/../../../platform/foundation/test/data/http_peer.py";

std::string Pattern(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i)
        s[i] = char('a' + i % 26);
    return s;
}

// The value of "key: value" in the echo peer's answer.
std::string EchoField(const std::string& body, const std::string& key) {
    std::string needle = "\n" + key + ": ";
    size_t at = ("\n" + body).find(needle);
    if (at == std::string::npos) return "<none>";
    size_t start = at + needle.size() - 1;
    size_t end = key == "body" ? body.size() : body.find('\n', start);
    return body.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class cHttpSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            unsetenv(name);
        ASSERT_NE(origin.port(), 0) << "python3 http peer did not start: " << origin.output();
        session.reset(cHttpSession::Factory());
        ASSERT_NE(session, nullptr);
    }

    // Runs one request to the end; answers Response_StatusCode.
    int Fetch(unsigned method, const std::string& url, const zRecord* headers = nullptr,
              const std::string& body = "", double timeout = 30) {
        session->Configure(method, url.c_str(), timeout);
        int begun = session->Request_Begin(&response, headers, body.empty() ? nullptr : body.data(),
                                           int(body.size()));
        if (begun != 0) return begun;
        EXPECT_TRUE(session->Request_BlockUntilComplete());
        return session->Response_StatusCode(&status);
    }
    std::string Body() {
        return std::string(reinterpret_cast<const char*>(response.GetData()),
                           session->Request_ContentBytesRead());
    }

    PeerProcess origin{{"python3", kPeer}};
    std::unique_ptr<cHttpSession> session;
    zBuffer response;
    unsigned status = 12345;
};

TEST_F(cHttpSessionTest, BodyWithALengthFillsTheBufferInWholeChunks) {
    EXPECT_EQ(Fetch(cHttpSession::kGet, origin.url("/bytes/10000")), 0);
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(session->Request_ContentBytesRead(), 10000u);
    EXPECT_EQ(response.GetSize(), 12288u);
    EXPECT_TRUE(Body() == Pattern(10000));
    unsigned length = 0;
    EXPECT_EQ(session->Response_ContentLength(&length), 0);
    EXPECT_EQ(length, 10000u);
    zString type;
    EXPECT_EQ(session->Response_ContentType(type), 0);
    EXPECT_STREQ(type, "application/octet-stream");
    float sent = -1, received = -1;
    session->Request_Status(&sent, &received);
    EXPECT_EQ(received, 1.0f);
    EXPECT_TRUE(session->Request_IsComplete());

    session->Request_End();
    EXPECT_EQ(session->Request_ContentBytesRead(), 0u);
    EXPECT_EQ(session->Response_StatusCode(nullptr), -1) << "nothing under way after the end";
    EXPECT_EQ(session->Response_ContentType(type), -1);
}

TEST_F(cHttpSessionTest, BodiesWithoutALengthEndWithTheStream) {
    for (const char* path : {"/bytes/50000?close=1", "/bytes/70000?chunked=1", "/bytes/300000?close=1"}) {
        SCOPED_TRACE(path);
        size_t n = size_t(std::atoi(path + 7));
        EXPECT_EQ(Fetch(cHttpSession::kGet, origin.url(path)), 0);
        EXPECT_EQ(session->Request_ContentBytesRead(), n);
        EXPECT_EQ(response.GetSize() % 4096, 0u);
        EXPECT_GE(response.GetSize(), n);
        EXPECT_TRUE(Body() == Pattern(n));
        unsigned length = 77;
        EXPECT_EQ(session->Response_ContentLength(&length), -1);
        session->Request_End();
    }
}

TEST_F(cHttpSessionTest, ResultCodes) {
    struct Case {
        unsigned method;
        std::string url;
        int result;
        unsigned status;
    } cases[] = {
        {cHttpSession::kGet, origin.url("/status/200"), 0, 200},
        {cHttpSession::kGet, origin.url("/status/201"), 0, 201},
        {cHttpSession::kGet, origin.url("/status/204"), 0, 204},
        {cHttpSession::kGet, origin.url("/status/304"), -29304, 304},
        {cHttpSession::kGet, origin.url("/status/404"), -29404, 404},
        {cHttpSession::kPost, origin.url("/status/500"), -29500, 500},
        {cHttpSession::kGet, "ftp://127.0.0.1/file", -21401, 12345},
        {cHttpSession::kGet, "http://", -21401, 12345},
        {cHttpSession::kGet, "x", -21401, 12345},
        {cHttpSession::kGet, "", -21401, 12345},
        {cHttpSession::kGet, "http://exa mple.org/", -1, 12345},
        {z4CC("head"), origin.url("/echo"), -1, 12345},
        {0, origin.url("/echo"), -1, 12345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        status = 12345;
        EXPECT_EQ(Fetch(c.method, c.url), c.result);
        EXPECT_EQ(status, c.status);
        // The error stays recorded until the request ends.
        if (c.result < -29000) {
            EXPECT_EQ(session->Response_StatusCode(nullptr), c.result);
        }
        session->Request_End();
    }
}

TEST_F(cHttpSessionTest, Configuration) {
    EXPECT_FALSE(session->IsConfigured());
    session->Configure(cHttpSession::kGet, "http://example.org/", 5);
    EXPECT_TRUE(session->IsConfigured());
    session->Configure(cHttpSession::kGet, "http://example.org/", 0);
    EXPECT_FALSE(session->IsConfigured());
    session->Configure(0, "http://example.org/", 5);
    EXPECT_FALSE(session->IsConfigured());
    session->Configure(cHttpSession::kGet, "", 5);
    EXPECT_FALSE(session->IsConfigured());
}

TEST_F(cHttpSessionTest, MethodsHeadersAndBodies) {
    zRecord headers;
    cHttpSession::SetContentTypeHeader(headers, "text/xml");
    headers.SetCString("X-Custom", "some value");
    headers.SetInt32("X-Number", 42);
    headers.SetCString("X-Evil", "a\r\nInjected: yes");
    struct Case {
        unsigned method;
        const char* name;
        std::string body;
    } cases[] = {{cHttpSession::kGet, "GET", ""},
                 {cHttpSession::kPost, "POST", "<a>payload</a>"},
                 {cHttpSession::kPut, "PUT", std::string("bin\0ary", 7)},
                 {cHttpSession::kDelete, "DELETE", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fetch(c.method, origin.url("/echo"), &headers, c.body), 0);
        std::string echo = Body();
        EXPECT_EQ(EchoField(echo, "method"), c.name);
        EXPECT_EQ(EchoField(echo, "h-content-type"), "text/xml");
        EXPECT_EQ(EchoField(echo, "h-x-custom"), "some value");
        EXPECT_EQ(EchoField(echo, "h-x-number"), "42");
        EXPECT_EQ(EchoField(echo, "h-x-evil"), "<none>");
        EXPECT_EQ(EchoField(echo, "h-injected"), "<none>");
        EXPECT_EQ(EchoField(echo, "body"), c.body);
        EXPECT_EQ(EchoField(echo, "h-content-length"),
                  c.body.empty() ? "<none>" : std::to_string(c.body.size()));
        session->Request_End();
    }
}

TEST_F(cHttpSessionTest, UploadProgress) {
    std::string big(3000000, 'u');
    EXPECT_EQ(Fetch(cHttpSession::kPost, origin.url("/echo"), nullptr, big), 0);
    float sent = 0, received = 0;
    session->Request_Status(&sent, &received);
    EXPECT_EQ(sent, 1.0f);
    EXPECT_EQ(received, 1.0f);
    EXPECT_EQ(EchoField(Body(), "body").size(), big.size());
}

TEST_F(cHttpSessionTest, RedirectsAreFollowed) {
    EXPECT_EQ(Fetch(cHttpSession::kGet, origin.url("/redirect/3")), 0);
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(EchoField(Body(), "path"), "/echo");
}

TEST_F(cHttpSessionTest, BasicAuthentication) {
    EXPECT_EQ(Fetch(cHttpSession::kGet, origin.url("/auth")), -29401);
    session->Request_End();
    session->SetBasicHTTPAuthentication("user", "wrong");
    EXPECT_EQ(Fetch(cHttpSession::kGet, origin.url("/auth")), -29401);
    session->Request_End();
    session->SetBasicHTTPAuthentication("user", "s3cret");
    EXPECT_EQ(Fetch(cHttpSession::kGet, origin.url("/auth")), 0);
    EXPECT_EQ(Body(), "welcome");
}

// The fields of an X-WSSE header.
std::map<std::string, std::string> WSSEFields(const std::string& header) {
    std::map<std::string, std::string> out;
    std::regex field("(\\w+)=\"([^\"]*)\"");
    for (std::sregex_iterator it(header.begin(), header.end(), field), end; it != end; ++it)
        out[(*it)[1]] = (*it)[2];
    return out;
}

std::string Base64(const std::string& bytes) {
    std::string out(size_t(Base64encode_len(int(bytes.size()))), 0);
    out.resize(size_t(Base64encode(out.data(), bytes.data(), int(bytes.size())) - 1));
    return out;
}

TEST_F(cHttpSessionTest, WSSEHeadersAreFreshForEveryRequest) {
    session->SetWSSEAuthorization(true, "alice", "pa55");
    std::string nonces[2];
    for (std::string& nonce : nonces) {
        ASSERT_EQ(Fetch(cHttpSession::kPost, origin.url("/echo"), nullptr, "<x/>"), 0);
        std::string echo = Body();
        EXPECT_EQ(EchoField(echo, "h-authorization"), "WSSE profile=\"UsernameToken\"");
        EXPECT_EQ(EchoField(echo, "h-accept"), "text/xml");
        std::string wsse = EchoField(echo, "h-x-wsse");
        EXPECT_TRUE(
            std::regex_match(wsse, std::regex("UsernameToken Username=\"alice\", PasswordDigest=\"[^\"]+\", "
                                              "Nonce=\"[^\"]+\", Created=\"[^\"]+\"")))
            << wsse;
        auto f = WSSEFields(wsse);
        EXPECT_TRUE(std::regex_match(f["Created"], std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")));
        // The nonce is the Base64 of 32 hexadecimal digits.
        std::string hex(size_t(Base64decode_len(f["Nonce"].c_str())), 0);
        hex.resize(size_t(Base64decode(hex.data(), f["Nonce"].c_str())));
        EXPECT_TRUE(std::regex_match(hex, std::regex("[0-9a-f]{32}"))) << hex;
        std::string input = hex + f["Created"] + "pa55";
        SHA1Context sha;
        uint8_t digest[SHA1HashSize];
        SHA1Reset(&sha);
        SHA1Input(&sha, reinterpret_cast<const uint8_t*>(input.data()), unsigned(input.size()));
        SHA1Result(&sha, digest);
        EXPECT_EQ(f["PasswordDigest"], Base64(std::string(reinterpret_cast<char*>(digest), SHA1HashSize)));
        nonce = f["Nonce"];
        session->Request_End();
    }
    EXPECT_NE(nonces[0], nonces[1]) << "a nonce is never sent twice";

    session->SetWSSEAuthorization(false, nullptr, nullptr);
    ASSERT_EQ(Fetch(cHttpSession::kGet, origin.url("/echo")), 0);
    EXPECT_EQ(EchoField(Body(), "h-x-wsse"), "<none>");
}

TEST_F(cHttpSessionTest, StalledServerTimesOut) {
    EXPECT_EQ(Fetch(cHttpSession::kGet, origin.url("/stall"), nullptr, "", 0.5), -14);
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(session->Request_IsComplete());
    session->Request_End();
    // The session serves the next request.
    EXPECT_EQ(Fetch(cHttpSession::kGet, origin.url("/bytes/100")), 0);
    EXPECT_TRUE(Body() == Pattern(100));
}

TEST_F(cHttpSessionTest, ThroughAProxyAndItsTimeOut) {
    PeerProcess proxy{{"python3", kPeer, "--proxy"}};
    ASSERT_NE(proxy.port(), 0);
    setenv("http_proxy", ("127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    EXPECT_EQ(Fetch(cHttpSession::kGet, origin.url("/echo")), 0);
    EXPECT_EQ(EchoField(Body(), "path"), "/echo");
    session->Request_End();
    EXPECT_EQ(Fetch(cHttpSession::kGet, origin.url("/stall"), nullptr, "", 0.5), -21308);
    session->Request_End();

    // A host listed in no_proxy goes direct, and its time-out is the plain one.
    setenv("no_proxy", "127.0.0.1", 1);
    EXPECT_EQ(Fetch(cHttpSession::kGet, origin.url("/stall"), nullptr, "", 0.5), -14);
}

TEST_F(cHttpSessionTest, KeepAliveFollowsTheFailureCount) {
    auto connection = [&] {
        EXPECT_EQ(Fetch(cHttpSession::kGet, origin.url("/echo")), 0);
        std::string c = EchoField(Body(), "conn");
        session->Request_End();
        return c;
    };
    auto fail = [&] {
        session->Configure(cHttpSession::kGet, origin.url("/stall").c_str(), 30);
        ASSERT_EQ(session->Request_Begin(&response, nullptr, nullptr, 0), 0);
        session->Request_Stop();
        EXPECT_TRUE(session->Request_IsComplete());
        EXPECT_EQ(session->Response_StatusCode(nullptr), -21306);
        session->Request_End();
    };
    std::string a = connection();
    EXPECT_EQ(connection(), a) << "keep-alive reuses the connection";
    fail();
    std::string b = connection();
    EXPECT_NE(b, a);
    std::string c = connection();
    EXPECT_NE(c, b) << "one success after a failure does not bring keep-alive back";
    fail();
    fail();
    fail();
    std::string d = connection(); // three failures, then a success: keep-alive is on again
    std::string e = connection();
    EXPECT_NE(e, d);
    EXPECT_EQ(connection(), e);
}

TEST_F(cHttpSessionTest, ANewConfigurationTakesEffectAtTheNextRequest) {
    ASSERT_EQ(Fetch(cHttpSession::kGet, origin.url("/echo?first")), 0);
    EXPECT_EQ(EchoField(Body(), "path"), "/echo?first");
    session->Request_End();
    ASSERT_EQ(Fetch(cHttpSession::kPost, origin.url("/echo?second"), nullptr, "b"), 0);
    EXPECT_EQ(EchoField(Body(), "path"), "/echo?second");
    EXPECT_EQ(EchoField(Body(), "method"), "POST");
    session->Request_End();
    // A body of an earlier request is not sent again.
    ASSERT_EQ(Fetch(cHttpSession::kPost, origin.url("/echo?third")), 0);
    EXPECT_EQ(EchoField(Body(), "body"), "");
}

TEST_F(cHttpSessionTest, PollingProgressesWithoutBlocking) {
    session->Configure(cHttpSession::kGet, origin.url("/bytes/200000").c_str(), 30);
    ASSERT_EQ(session->Request_Begin(&response, nullptr, nullptr, 0), 0);
    EXPECT_EQ(session->Response_StatusCode(nullptr), -1) << "not complete yet";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!session->Request_IsComplete() && std::chrono::steady_clock::now() < end) {
    }
    ASSERT_TRUE(session->Request_IsComplete());
    EXPECT_EQ(session->Response_StatusCode(nullptr), 0);
    EXPECT_TRUE(Body() == Pattern(200000));
}

TEST_F(cHttpSessionTest, MisuseIsRefusedNotHung) {
    EXPECT_EQ(session->Response_StatusCode(nullptr), -1);
    EXPECT_FALSE(session->Request_BlockUntilComplete()) << "no request: nothing to wait for";
    EXPECT_FALSE(session->Request_IsComplete());
    session->Request_Stop(); // nothing under way: no failure counted
    session->Configure(cHttpSession::kGet, origin.url("/bytes/10").c_str(), 30);
    EXPECT_EQ(session->Request_Begin(nullptr, nullptr, nullptr, 0), -22);
    ASSERT_EQ(session->Request_Begin(&response, nullptr, nullptr, 0), 0);
    zBuffer other;
    EXPECT_EQ(session->Request_Begin(&other, nullptr, nullptr, 0), -1) << "one request at a time";
    EXPECT_TRUE(session->Request_BlockUntilComplete());
    EXPECT_EQ(session->Response_StatusCode(nullptr), 0);
    EXPECT_TRUE(Body() == Pattern(10));
    EXPECT_EQ(other.GetSize(), 0u);
    session->Request_End();
    session->Configure(cHttpSession::kPost, origin.url("/echo").c_str(), 30);
    EXPECT_EQ(session->Request_Begin(&response, nullptr, "abc", -3), -21305);
}

TEST_F(cHttpSessionTest, RefusedConnectionIsAStreamError) {
    PeerProcess gone{{"python3", "-c",
                      "import socket;s=socket.socket();s.bind(('127.0.0.1',0));"
                      "print('PORT',s.getsockname()[1],flush=True)"}};
    ASSERT_NE(gone.port(), 0);
    EXPECT_EQ(Fetch(cHttpSession::kGet, gone.url("/")), -21302);
    EXPECT_EQ(status, 0u);
}

TEST_F(cHttpSessionTest, TrafficLog) {
    char folder[] = "/tmp/httpsession_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string path = std::string(folder) + "/traffic.txt";
    cLogger* log = new cLogger(path.c_str(), 1000);
    session->SetLogger(log);
    log->Release(); // the session holds the last reference
    session->SetBasicHTTPAuthentication("user", "s3cret");
    ASSERT_EQ(Fetch(cHttpSession::kPost, origin.url("/echo"), nullptr, "hello server"), 0);
    session->Request_End();
    session.reset(); // releases the log, which closes it

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string logged = text.str();
    size_t sent = logged.find(" SENT ");
    size_t received = logged.find(" RECEIVED ");
    ASSERT_NE(sent, std::string::npos) << logged;
    ASSERT_NE(received, std::string::npos) << logged;
    EXPECT_LT(sent, received);
    EXPECT_NE(logged.find("hello server", sent), std::string::npos);
    EXPECT_NE(logged.find("method: POST", received), std::string::npos);
    EXPECT_EQ(logged.find("s3cret"), std::string::npos) << "credentials stay out of the log";
    EXPECT_EQ(logged.find(" RECEIVED ", received + 1), std::string::npos) << "one entry per request";
    std::remove(path.c_str());
    rmdir(folder);
}

} // namespace
