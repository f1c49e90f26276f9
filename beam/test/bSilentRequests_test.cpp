// Background HTTP and XML-RPC requests against a Python server on loopback:
// what each kind of reply becomes, failures, time-outs, stopping, observers.
#include <gtest/gtest.h>

#include "bSilentHttpSession.h"
#include "bSilentRPC.h"
#include "cHttpSession.h"
#include "silent_test_support.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"
#include "zXMLRPC.h"

#include <string>

namespace {

using silenttest::Collector;
using silenttest::PyServer;

testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new silenttest::BootEnv());

constexpr unsigned kWhat = z4CC("tHTT");

class SilentRequestTest : public testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<PyServer>(silenttest::g_dir + "/server");
        ASSERT_GT(server->Port(), 0) << "python3 could not start the test server";
        request.SetInt32(zRecord::kWhatID, int(kWhat));
        request.SetCString("caller", "kept");
    }
    // The outcome's result record (child 0) of message i, after checking the envelope.
    const zRecord& result(size_t i = 0) {
        zRecord& m = collector.Message(i);
        EXPECT_EQ(m.AsInt32(zRecord::kWhatID, 0), int(kWhat));
        EXPECT_STREQ(m.AsCString("caller", ""), "kept");
        EXPECT_EQ(m.ChildCount(), 1);
        return *m.Child(0);
    }
    std::unique_ptr<PyServer> server;
    Collector collector;
    zRecord request;
};

TEST_F(SilentRequestTest, RepliesBecomeDocumentsTextsOrErrors) {
    struct Case {
        const char* path;
        const char* tag;      // a parsed document's root, or null
        const char* response; // "response" text, or null
        int error;            // "error", 0 for none
        const char* errorMsg; // "error_msg", or null
    } cases[] = {
        {"/xml", "Doc", nullptr, 0, nullptr},
        {"/xml-charset", "Doc", nullptr, 0, nullptr},
        {"/xml-nolength", nullptr, "<Doc kind='c'/>", 0, nullptr},
        {"/xml-broken", nullptr, "<Doc><open></Doc>", 0, nullptr},
        {"/text", nullptr, "plain words", 0, nullptr},
        {"/redirect", nullptr, "plain words", 0, nullptr},
        {"/status/404", nullptr, nullptr, -29404, "{\"error\":\"no such thing\"}"},
        {"/status/503", nullptr, nullptr, -29503, "{\"error\":\"no such thing\"}"},
        {"/cut", nullptr, nullptr, cHttpSession::kErrStream, "partial body"},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        bSilentHttpSession session(false);
        session.Start(server->URL(c.path).c_str(), collector.ObserverID(), request, 20);
        ASSERT_TRUE(collector.WaitFor(++n));
        session.Stop();
        const zRecord& r = result(n - 1);
        if (c.tag) {
            EXPECT_STREQ(r.AsCString(zRecord::kXMLTagID, ""), c.tag);
            EXPECT_FALSE(r.ExistsName("response"));
        }
        if (c.response) {
            EXPECT_STREQ(r.AsCString("response", "<none>"), c.response);
        }
        EXPECT_EQ(r.AsInt32("error", 0), c.error);
        if (c.errorMsg) {
            EXPECT_STREQ(r.AsCString("error_msg", "<none>"), c.errorMsg);
        }
    }
    const zRecord& doc = result(0);
    EXPECT_STREQ(doc.AsCString("kind", ""), "a");
    ASSERT_EQ(doc.ChildCount(), 1);
    EXPECT_STREQ(doc.Child(0)->AsCString(zRecord::kXMLTagID, ""), "Item");
}

TEST_F(SilentRequestTest, BigReplyArrivesWhole) {
    bSilentHttpSession session(false);
    session.Start(server->URL("/big").c_str(), collector.ObserverID(), request, 20);
    ASSERT_TRUE(collector.WaitFor(1));
    const std::string body = result().AsCString("response", "");
    EXPECT_EQ(body.size(), size_t(8) << 20);
    EXPECT_EQ(body.find_first_not_of('x'), std::string::npos);
}

TEST_F(SilentRequestTest, RequestsThatCannotBeSentReportTheClientCode) {
    struct Case {
        std::string url;
        int error;
    } cases[] = {
        {"ftp://127.0.0.1/file", cHttpSession::kErrNotHttp},
        {"no url at all", cHttpSession::kErrNotHttp},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        bSilentHttpSession session(false);
        session.Start(c.url.c_str(), collector.ObserverID(), request, 20);
        ASSERT_TRUE(collector.WaitFor(++n));
        EXPECT_EQ(result(n - 1).AsInt32("error", 0), c.error) << c.url;
    }
    // Nobody listening: a failure, never a success.
    server.reset();
    bSilentHttpSession session(false);
    session.Start("http://127.0.0.1:9/", collector.ObserverID(), request, 20);
    ASSERT_TRUE(collector.WaitFor(n + 1));
    EXPECT_NE(result(n).AsInt32("error", 0), 0);
    EXPECT_FALSE(result(n).ExistsName("response"));
}

TEST_F(SilentRequestTest, MethodsSendTheirBodiesAndHeaders) {
    struct Case {
        int method; // 0 GET, 1 POST, 2 PUT, 3 DELETE
        const char* expect;
    } cases[] = {{0, "GET:h0:"}, {1, "POST:h1:{\"a\":1}"}, {2, "PUT:h2:{\"a\":1}"}, {3, "DELETE:h3:"}};
    const std::string body = "{\"a\":1}";
    size_t n = 0;
    for (const Case& c : cases) {
        bSilentHttpSession session(false);
        zRecord headers;
        headers.SetCString("X-Test", ("h" + std::to_string(c.method)).c_str());
        session.SetHeaders(headers);
        const std::string url = server->URL("/echo");
        if (c.method == 0) session.Start(url.c_str(), collector.ObserverID(), request, 20);
        if (c.method == 1)
            session.StartPost(url.c_str(), body.data(), int(body.size()), collector.ObserverID(), request,
                              20);
        if (c.method == 2)
            session.StartPut(url.c_str(), body.data(), int(body.size()), collector.ObserverID(), request, 20);
        if (c.method == 3) session.StartDelete(url.c_str(), collector.ObserverID(), request, 20);
        ASSERT_TRUE(collector.WaitFor(++n));
        EXPECT_STREQ(result(n - 1).AsCString("response", ""), c.expect);
    }
}

TEST_F(SilentRequestTest, EveryObserverGetsItsOwnCopy) {
    Collector second;
    bSilentHttpSession session(false);
    session.Start(server->URL("/text").c_str(), collector.ObserverID(), request, 20);
    session.AddObserver(second.ObserverID());
    session.AddObserver(collector.ObserverID()); // added twice: posted twice
    ASSERT_TRUE(collector.WaitFor(2));
    ASSERT_TRUE(second.WaitFor(1));
    EXPECT_STREQ(result(0).AsCString("response", ""), "plain words");
    EXPECT_STREQ(result(1).AsCString("response", ""), "plain words");
    EXPECT_STREQ(second.Message(0).Child(0)->AsCString("response", ""), "plain words");
    EXPECT_NE(&collector.Message(0), &collector.Message(1));
    // An observer that no longer exists is skipped.
    bSilentHttpSession gone(false);
    gone.Start(server->URL("/text").c_str(), 0x7FFFFF00, request, 20);
    gone.AddObserver(second.ObserverID());
    ASSERT_TRUE(second.WaitFor(2));
}

TEST_F(SilentRequestTest, TimeOutAndStopEndTheRequest) {
    {
        bSilentHttpSession session(false);
        session.Start(server->URL("/slow").c_str(), collector.ObserverID(), request, 1);
        ASSERT_TRUE(collector.WaitFor(1));
        EXPECT_EQ(result(0).AsInt32("error", 0), cHttpSession::kErrTimeout);
    }
    bSilentHttpSession session(false);
    session.Start(server->URL("/slow").c_str(), collector.ObserverID(), request, 60);
    session.Stop();
    ASSERT_TRUE(collector.WaitFor(2));
    EXPECT_EQ(result(1).AsInt32("error", 0), -1);
}

TEST_F(SilentRequestTest, SelfDeletingSessionsAndSessionsWithoutClient) {
    auto* session = new bSilentHttpSession(true);
    session->Start(server->URL("/text").c_str(), collector.ObserverID(), request, 20);
    ASSERT_TRUE(collector.WaitFor(1));
    EXPECT_STREQ(result(0).AsCString("response", ""), "plain words");

    class NoClient : public bSilentHttpSession {
    public:
        NoClient() : bSilentHttpSession(false) {}

    protected:
        cHttpSession* make_client() override { return nullptr; }
    };
    NoClient none;
    none.Start(server->URL("/text").c_str(), collector.ObserverID(), request, 20);
    ASSERT_TRUE(collector.WaitFor(2));
    EXPECT_TRUE(result(1).IsEmpty());
    EXPECT_EQ(server->Log().find("GET /text"), server->Log().rfind("GET /text")); // one request only
}

// --- XML-RPC -------------------------------------------------------------------

zRecord make_call(const char* method, std::initializer_list<const char*> strings, int number = -1) {
    zRecord call;
    zXMLRPC view(call);
    view.SetMethod(method);
    for (const char* s : strings)
        view.AppendStringParam(s);
    if (number >= 0) view.AppendInt32Param(number);
    return call;
}

int fault_code(const zRecord& r) {
    zString message;
    int code = 0;
    return zXMLRPC(r).FaultInfo(&message, &code) ? code : 0;
}

TEST_F(SilentRequestTest, RPCRepliesAndFaults) {
    bSilentRPC echo;
    echo.Start(server->URL("/rpc").c_str(), collector.ObserverID(), request,
               make_call("Echo", {"caf\xC3\xA9 \xF0\x9F\x98\x80", "<&>"}), false, 20);
    ASSERT_TRUE(collector.WaitFor(1));
    echo.Stop();
    {
        const zRecord& r = result(0);
        EXPECT_FALSE(zXMLRPC(r).IsFault());
        // Characters beyond ASCII travel as character references, which the
        // peer reads as plain text and sends back as such.
        auto& tree = const_cast<zRecord&>(r);
        EXPECT_NE(tree.FindChildByStrVariable(zXML::kTextID, "caf&#x00E9; &#xD83D;&#xDE00;", false, 20,
                                              zRecord::kMatchWhole),
                  nullptr);
        EXPECT_NE(tree.FindChildByStrVariable(zXML::kTextID, "<&>", false, 20, zRecord::kMatchWhole),
                  nullptr);
    }
    struct Case {
        zRecord call;
        std::string path;
        int timeout;
        int code;
    };
    std::vector<Case> cases;
    cases.push_back({make_call("Fail", {}, 7), "/rpc", 20, 7});
    cases.push_back({make_call("Slow", {}, 30), "/rpc", 1, cHttpSession::kErrTimeout});
    cases.push_back({make_call("Echo", {"x"}), "/status/404", 20, -29404});
    cases.push_back({make_call("Echo", {"x"}), "/text", 20, 0}); // not XML: a fault with the parser's code
    size_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        bSilentRPC call;
        call.Start(server->URL(c.path).c_str(), collector.ObserverID(), request, c.call, false, c.timeout);
        ASSERT_TRUE(collector.WaitFor(++n));
        const zRecord& r = result(n - 1);
        EXPECT_TRUE(zXMLRPC(r).IsFault());
        if (c.code) {
            EXPECT_EQ(fault_code(r), c.code);
        }
    }
}

TEST_F(SilentRequestTest, StoppedRPCDeliversATransportFault) {
    bSilentRPC call;
    call.Start(server->URL("/rpc").c_str(), collector.ObserverID(), request, make_call("Slow", {}, 30), false,
               60);
    Collector second;
    call.AddObserver(second.ObserverID());
    call.Stop();
    ASSERT_TRUE(collector.WaitFor(1));
    ASSERT_TRUE(second.WaitFor(1));
    zString message;
    int code = 0;
    ASSERT_TRUE(zXMLRPC(result(0)).FaultInfo(&message, &code));
    EXPECT_EQ(code, -1);
    EXPECT_STREQ(message.Str(), "transport fault");
}

} // namespace
