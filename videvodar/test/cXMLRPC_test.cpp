#include "cXMLRPC.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"
#include "zXMLRPC.h"

#include "../../platform/foundation/test/PeerProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kPeer = HALVANE_TEST_DATA "/xmlrpc_peer.py";

std::string Text(const zBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetSize());
}

TEST(cXMLRPCEscapes, EveryUnitBeyondASCIIBecomesAnEscapedReference) {
    struct Case {
        std::string text;
        int length; // -1: zero-terminated
        std::string expected;
    } cases[] = {
        {"plain <ascii> & text", -1, "plain <ascii> & text"},
        {"caf\xC3\xA9", -1, "caf&amp;#x00E9;"},
        {"\xE2\x82\xAC", -1, "&amp;#x20AC;"},
        {"\xF0\x9F\x98\x80!", -1, "&amp;#xD83D;&amp;#xDE00;!"}, // beyond the basic plane: one per surrogate
        {std::string("a\0b", 3), 3, "a"},                       // a zero unit ends the text
        {"abcdef", 3, "abc"},
        {"", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        zBuffer out(100);
        EXPECT_EQ(cXMLRPC::convert_utf8_to_escapes(out, c.text.data(), c.length), 0);
        EXPECT_EQ(Text(out), c.expected);
    }
    zBuffer out(10);
    EXPECT_EQ(cXMLRPC::convert_utf8_to_escapes(out, "bad \xC3( utf", -1), -1);
    EXPECT_EQ(out.GetSize(), 0u);
}

TEST(cXMLRPCFaults, MakeErrorResponse) {
    zRecord record;
    EXPECT_EQ(cXMLRPC::MakeErrorResponse(record, -14), -14);
    zXMLRPC view(static_cast<const zRecord&>(record));
    EXPECT_TRUE(view.IsFault());
    zString message;
    int code = 0;
    EXPECT_TRUE(view.FaultInfo(&message, &code));
    EXPECT_STREQ(message, "transport fault");
    EXPECT_EQ(code, -14);
}

class cXMLRPCTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(peer.port(), 0) << "python3 XML-RPC peer did not start: " << peer.output();
    }

    zRecord* Call(const char* method) {
        auto* call = new zRecord();
        zXMLRPC(*call).SetMethod(method);
        calls.emplace_back(call);
        return call;
    }
    // One whole call; answers Request_ResponseAsXML's result.
    int Run(cXMLRPC& client, const zRecord& call, zRecord& reply, bool escape = false) {
        int begun = client.Request_Begin(&response, call, escape);
        if (begun != 0) return begun;
        EXPECT_TRUE(client.Request_BlockForResponse());
        int result = client.Request_ResponseAsXML(&reply);
        client.Request_End();
        return result;
    }
    std::string StringResult(const zRecord& reply) {
        zString s;
        if (zXMLRPC(reply).GetStringParam(0, &s) != 0) return "<none>";
        return s.Str();
    }

    PeerProcess peer{{"python3", kPeer}};
    zBuffer response;
    std::vector<std::unique_ptr<zRecord>> calls;
};

TEST_F(cXMLRPCTest, CallsAndReplies) {
    cXMLRPC client(peer.url("/RPC2").c_str(), 30);
    EXPECT_TRUE(client.IsConfigured());

    zRecord* echo = Call("echo");
    zXMLRPC(*echo).AppendStringParam("hello & <world>");
    zRecord reply;
    ASSERT_EQ(Run(client, *echo, reply), 0);
    EXPECT_FALSE(zXMLRPC(static_cast<const zRecord&>(reply)).IsFault());
    EXPECT_EQ(StringResult(reply), "hello & <world>");

    zRecord* add = Call("add");
    zXMLRPC(*add).AppendInt32Param(40);
    zXMLRPC(*add).AppendInt32Param(2);
    zRecord sum;
    ASSERT_EQ(Run(client, *add, sum), 0);
    int value = 0;
    EXPECT_EQ(zXMLRPC(static_cast<const zRecord&>(sum)).GetInt32Param(0, &value), 0);
    EXPECT_EQ(value, 42);
}

TEST_F(cXMLRPCTest, AServerFaultParsesAsAFault) {
    cXMLRPC client(peer.url("/").c_str(), 30);
    zRecord* fail = Call("fail");
    zXMLRPC(*fail).AppendInt32Param(7);
    zRecord reply;
    ASSERT_EQ(Run(client, *fail, reply), 0);
    zXMLRPC view(static_cast<const zRecord&>(reply));
    EXPECT_TRUE(view.IsFault());
    zString message;
    int code = 0;
    EXPECT_TRUE(view.FaultInfo(&message, &code));
    EXPECT_EQ(code, 7);
    EXPECT_NE(std::string(message.Str()).find("failed on purpose"), std::string::npos);
}

TEST_F(cXMLRPCTest, NonASCIITextWithAndWithoutEscaping) {
    struct Case {
        const char* text;
        bool escape;
        const char* arrived; // what the server's method got
    } cases[] = {
        {"caf\xC3\xA9", false, "caf\xC3\xA9"},
        {"caf\xC3\xA9", true, "caf&#x00E9;"},
        {"\xF0\x9F\x98\x80", false, "\xF0\x9F\x98\x80"},
        {"\xF0\x9F\x98\x80", true, "&#xD83D;&#xDE00;"},
    };
    cXMLRPC client(peer.url("/").c_str(), 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.escape ? " escaped" : ""));
        zRecord* echo = Call("echo");
        zXMLRPC(*echo).AppendStringParam(c.text);
        zRecord reply;
        ASSERT_EQ(Run(client, *echo, reply, c.escape), 0);
        EXPECT_EQ(StringResult(reply), c.arrived);
    }
}

TEST_F(cXMLRPCTest, RepliesThatAreNotParsed) {
    struct Case {
        const char* path;
        int result;
    } cases[] = {
        {"/multipart", -21321},
        {"/error500", -29500},
        {"/notxml", -1},
    };
    cXMLRPC client;
    EXPECT_FALSE(client.IsConfigured());
    zRecord* echo = Call("echo");
    zXMLRPC(*echo).AppendStringParam("x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        client.Configure(peer.url(c.path).c_str(), 30);
        zRecord reply;
        EXPECT_EQ(Run(client, *echo, reply), c.result);
        if (c.result != -1) {
            EXPECT_TRUE(reply.IsEmpty());
            EXPECT_EQ(reply.ChildCount(), 0);
        }
    }
}

TEST_F(cXMLRPCTest, AReplyWithoutALengthIsParsedUpToItsLastTag) {
    cXMLRPC client(peer.url("/nolength").c_str(), 30);
    zRecord* echo = Call("echo");
    zXMLRPC(*echo).AppendStringParam("x");
    // Stale bytes in the caller's buffer beyond the reply must not be read as part of it.
    std::string stale(20000, '>');
    response.SetAndCopyData(stale.data(), unsigned(stale.size()), 0);
    zRecord reply;
    ASSERT_EQ(Run(client, *echo, reply), 0);
    EXPECT_EQ(StringResult(reply), "no length");
}

TEST_F(cXMLRPCTest, NoReplyWithoutARequest) {
    cXMLRPC client(peer.url("/").c_str(), 30);
    zRecord reply;
    EXPECT_EQ(client.Request_ResponseAsXML(&reply), -1);
    zRecord* echo = Call("echo");
    zXMLRPC(*echo).AppendStringParam("x");
    ASSERT_EQ(Run(client, *echo, reply), 0);
    EXPECT_EQ(client.Request_ResponseAsXML(&reply), -1) << "the reply went with Request_End";
}

class cXMLRPCWSSETest : public cXMLRPCTest {
protected:
    PeerProcess guarded{{"python3", kPeer, "--wsse", "alice:pa55"}};
};

TEST_F(cXMLRPCWSSETest, OnlyValidFreshCredentialsPass) {
    ASSERT_NE(guarded.port(), 0);
    zRecord* echo = Call("echo");
    zXMLRPC(*echo).AppendStringParam("secret stuff");

    cXMLRPC anonymous(guarded.url("/").c_str(), 30);
    zRecord reply;
    EXPECT_EQ(Run(anonymous, *echo, reply), -29401);

    cXMLRPC wrong(guarded.url("/").c_str(), 30);
    wrong.SetAuthentication("alice", "guess");
    EXPECT_EQ(Run(wrong, *echo, reply), -29401);

    cXMLRPC right(guarded.url("/").c_str(), 30);
    right.SetAuthentication("alice", "pa55");
    // The server refuses a nonce it has seen: every call must bring a new one.
    for (int i = 0; i < 3; ++i) {
        zRecord ok;
        ASSERT_EQ(Run(right, *echo, ok), 0) << "call " << i;
        EXPECT_EQ(StringResult(ok), "secret stuff");
    }
}

} // namespace
