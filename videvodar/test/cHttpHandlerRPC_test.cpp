// XML-RPC over the HTTP server: Python's xmlrpc.client and curl as callers,
// faults, multipart replies read by Python's MIME parser and by our reader,
// calls nobody implements, bodies that are not XML, and the executor list.
#include "cBuffer.h"
#include "cHttpHandlerRPC.h"
#include "cHttpServer.h"
#include "cMultipartReader.h"
#include "cMultipartRecord.h"
#include "cRPCExecutor.h"
#include "cUtils.h"
#include "cXMLRPC.h"

#include "zBuffer.h"
#include "zRecord.h"
#include "zSocket.h"
#include "zString.h"
#include "zXML.h"
#include "zXMLRPC.h"

#include "http_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new httptest::BootEnv("httprpc"));

using httptest::Client;

class BytesBuffer : public cBuffer {
public:
    explicit BytesBuffer(std::string bytes) : fBytes(std::move(bytes)) {}
    const void* Data() override { return fBytes.data(); }
    unsigned int Size() override { return unsigned(fBytes.size()); }

private:
    std::string fBytes;
};

std::string Tile(int n) {
    std::string bytes(size_t(1000 * n + 17), '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + size_t(n)) & 0xFF);
    return bytes;
}

// "Sum" of two ints, "Describe" a structure back with one member more,
// "Fail" with -7, "Tiles" with two attachments, "Mismatch" with an
// attachment but no section for it.
class TestExecutor : public cRPCExecutor {
public:
    explicit TestExecutor(int offset = 0) : fOffset(offset) {}
    bool RPC_ImplementsMethod(const char* method) override {
        const std::string m = method;
        return m == "Sum" || m == "Describe" || m == "Fail" || m == "Tiles" || m == "Mismatch";
    }
    int RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& response, zRecord& multipart,
                          zList<cBuffer*>& attachments) override {
        ++fCalls;
        const std::string m = method;
        const zXMLRPC call(request);
        zXMLRPC reply(response);
        reply.MakeResponse();
        if (m == "Sum") {
            int a = 0, b = 0;
            if (call.GetInt32Param(0, &a) != 0 || call.GetInt32Param(1, &b) != 0) return -3;
            reply.AppendInt32Param(a + b + fOffset);
            return 0;
        }
        if (m == "Describe") {
            zRecord fields;
            if (call.GetStructParam(0, &fields) != 0) return -4;
            fields.SetInt32("members", fields.VariableCount());
            reply.AppendStructParam(fields);
            return 0;
        }
        if (m == "Fail") {
            reply.AppendStringParam("half an answer");
            return -7;
        }
        cMultipartRecord parts(&multipart);
        const int count = m == "Tiles" ? 2 : 1;
        for (int i = 1; i <= count; ++i) {
            const std::string id = "tile" + std::to_string(i);
            zString reference;
            reply.AppendStringParam(cUtils::XOP_MakeReference(reference, id.c_str()));
            attachments.Append(new BytesBuffer(Tile(i)));
            if (m == "Mismatch") continue;
            const int index = parts.AddSection(int(Tile(i).size()), "image/jpeg");
            zString contentID;
            parts.AddSectionHeader(index, "Content-ID",
                                   cUtils::XOP_MakeContentIDHeaderString(contentID, id.c_str()));
        }
        return 0;
    }
    void RPC_DataSent() override { ++fSent; }

    std::atomic<int> fCalls{0};
    std::atomic<int> fSent{0};

private:
    int fOffset;
};

std::string Call(const char* method, const std::string& params) {
    return "<?xml version=\"1.0\"?>\n<methodCall><methodName>" + std::string(method) +
           "</methodName><params>" + params + "</params></methodCall>\n";
}

std::string PostXML(const std::string& body) {
    return "POST /RPC2 HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

const char kNotFoundHead[] = "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nServer: quor_httpd/0.1.0\r\n"
                             "Content-Type: text/html\r\nContent-Length: 126\r\n\r\n";

class RPCTest : public testing::Test {
protected:
    void SetUp() override {
        fDir = httptest::MakeTempDir("httprpc_case");
        ASSERT_FALSE(fDir.empty());
        fServer = std::make_unique<cHttpServer>(0, 4095);
        fHandler = new cHttpHandlerRPC("/RPC2");
        fExecutor = new TestExecutor;
        fHandler->InstallExecutor(fExecutor);
        fServer->InstallHandler(fHandler);
        ASSERT_EQ(fServer->WaitForListening(httptest::kWaitMs, &fPort), 0);
    }
    void TearDown() override {
        fServer.reset();
        fHandler->Release();
        fExecutor->Release();
        httptest::RemoveTree(fDir);
    }

    // Runs a Python script with the server's port as its argument.
    std::string Python(const std::string& script, int* status) {
        const std::string path = fDir + "/peer.py";
        httptest::WriteFile(path, script);
        return httptest::Run(
            std::string(httptest::Python()) + " '" + path + "' " + std::to_string(fPort) + " 2>&1", status);
    }

    std::string fDir;
    std::unique_ptr<cHttpServer> fServer;
    cHttpHandlerRPC* fHandler = nullptr;
    TestExecutor* fExecutor = nullptr;
    unsigned short fPort = 0;
};

TEST_F(RPCTest, PythonCallsMethodsAndGetsRecordsBack) {
    ASSERT_TRUE(httptest::HasTool(httptest::Python()))
        << "python3 is in the package list and must be installed";
    int status = -1;
    const std::string out = Python(R"(
import sys, xmlrpc.client
proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%s/RPC2" % sys.argv[1])
print(proxy.Sum(2, 40))
print(sorted(proxy.Describe({"name": "cam 1", "width": 1920}).items()))
try:
    proxy.Fail()
except xmlrpc.client.Fault as fault:
    print(fault.faultCode, fault.faultString)
print(proxy.Sum(-5, 5))
)",
                                   &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out,
              "42\n[('members', 2), ('name', 'cam 1'), ('width', 1920)]\n-7 Error executing method\n0\n");
    EXPECT_EQ(fExecutor->fCalls.load(), 4);
}

TEST_F(RPCTest, PythonReadsMultipartReplies) {
    ASSERT_TRUE(httptest::HasTool(httptest::Python()))
        << "python3 is in the package list and must be installed";
    int status = -1;
    const std::string out = Python(R"(
import sys, http.client, email.parser, email.policy, xmlrpc.client
body = xmlrpc.client.dumps((), "Tiles")
connection = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]))
for round in range(2):  # the connection stays open for the next call
    connection.request("POST", "/RPC2", body, {"Content-Type": "text/xml"})
    reply = connection.getresponse()
    data = reply.read()
    kind = reply.getheader("Content-Type")
    print(reply.status, kind, reply.getheader("Content-Length") == str(len(data)))
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + kind.encode() + b"\r\n\r\n" + data)
    parts = message.get_payload()
    print(len(parts), parts[0].get_content_type())
    print(xmlrpc.client.loads(parts[0].get_payload(decode=True))[0])
    for part in parts[1:]:
        payload = part.get_payload(decode=True)
        n = int(part["Content-ID"][5:-1])
        print(part["Content-ID"], len(payload), payload == bytes((j * 7 + n) & 255 for j in range(1000 * n + 17)))
)",
                                   &status);
    EXPECT_EQ(status, 0) << out;
    std::string expected;
    for (int round = 0; round < 2; ++round) {
        expected += "200 multipart/related;boundary=IjgjUbgkkxij_5734ra124vuktu9d True\n3 text/xml\n";
        expected += "('cid:tile1', 'cid:tile2')\n";
        for (int i = 1; i <= 2; ++i)
            expected += "<tile" + std::to_string(i) + "> " + std::to_string(Tile(i).size()) + " True\n";
    }
    EXPECT_EQ(out, expected);
    // Called after each reply went out, so possibly after Python read it.
    EXPECT_TRUE(httptest::WaitFor([&] { return fExecutor->fSent.load() == 2; }));
}

TEST_F(RPCTest, CurlPostsACall) {
    ASSERT_TRUE(httptest::HasTool("curl")) << "curl is in the package list and must be installed";
    const std::string call = fDir + "/call.xml";
    httptest::WriteFile(call, Call("Sum", "<param><value><int>20</int></value></param>"
                                          "<param><value><int>22</int></value></param>"));
    const std::string headers = fDir + "/head.txt";
    int status = -1;
    const std::string body =
        httptest::Run("curl -s -D '" + headers + "' -H 'Content-Type: text/xml' --data-binary @'" + call +
                          "' http://127.0.0.1:" + std::to_string(fPort) + "/RPC2",
                      &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(httptest::ReadFile(headers).find("Content-Type: text/xml\r\n"), std::string::npos);
    zRecord response;
    ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes | zXML::kText | zXML::kTrim, &response, body.c_str()), 0)
        << body;
    int sum = 0;
    EXPECT_EQ(zXMLRPC(static_cast<const zRecord&>(response)).GetInt32Param(0, &sum), 0) << body;
    EXPECT_EQ(sum, 42);
}

TEST_F(RPCTest, OwnClientCallsTheServer) {
    const std::string url = "http://127.0.0.1:" + std::to_string(fPort) + "/RPC2";
    cXMLRPC client(url.c_str(), 30);
    zBuffer response;

    zRecord sum;
    zXMLRPC(sum).SetMethod("Sum");
    zXMLRPC(sum).AppendInt32Param(40);
    zXMLRPC(sum).AppendInt32Param(2);
    zRecord fail;
    zXMLRPC(fail).SetMethod("Fail");
    struct Case {
        const zRecord* call;
        bool fault;
        int value; // the sum, or the fault code
    } cases[] = {{&sum, false, 42}, {&fail, true, -7}, {&sum, false, 42}};
    for (const Case& c : cases) {
        ASSERT_EQ(client.Request_Begin(&response, *c.call, false), 0);
        ASSERT_TRUE(client.Request_BlockForResponse());
        unsigned status = 0;
        EXPECT_EQ(client.Response_StatusCode(&status), 0);
        EXPECT_EQ(status, 200u);
        zRecord reply;
        ASSERT_EQ(client.Request_ResponseAsXML(&reply), 0);
        client.Request_End();
        const zXMLRPC view(static_cast<const zRecord&>(reply));
        int value = 0;
        zString message;
        if (c.fault) {
            EXPECT_TRUE(view.FaultInfo(&message, &value));
            EXPECT_STREQ(message, "Error executing method");
        } else {
            EXPECT_EQ(view.GetInt32Param(0, &value), 0);
        }
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(RPCTest, OurReaderFindsTheAttachments) {
    Client client(fPort);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(PostXML(Call("Tiles", ""))));
    std::string head, body;
    ASSERT_TRUE(client.ReadReply(head, body));
    const size_t typeAt = head.find("Content-Type: ");
    ASSERT_NE(typeAt, std::string::npos);
    zRecord parts;
    cMultipartReader reader(&parts);
    const std::string whole = head.substr(typeAt) + body; // MIME headers, empty line, body
    ASSERT_EQ(reader.Parse_WithHeaders(whole.data(), int(whole.size())), 0);
    cMultipartRecord multipart(&parts);
    ASSERT_EQ(multipart.SectionCount(), 3);
    const std::string bodyOnly = whole.substr(whole.find("\r\n\r\n") + 4);
    for (int i = 1; i <= 2; ++i) {
        cMultipartRecord::Section section;
        ASSERT_EQ(multipart.FindSectionBySectionHeaderValue(section, "Content-ID",
                                                            ("<tile" + std::to_string(i) + ">").c_str()),
                  0);
        const char* data = nullptr;
        int size = 0;
        ASSERT_EQ(reader.GetSectionData(section, bodyOnly.data(), int(bodyOnly.size()), &data, &size), 0);
        EXPECT_EQ(std::string(data, size_t(size)), Tile(i));
    }
}

TEST_F(RPCTest, AttachmentsWithoutSectionsAreAFault) {
    Client client(fPort);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(PostXML(Call("Mismatch", ""))));
    std::string head, body;
    ASSERT_TRUE(client.ReadReply(head, body));
    EXPECT_NE(head.find("Content-Type: text/xml\r\n"), std::string::npos);
    zRecord response;
    ASSERT_EQ(zXML::ParseBuffer(255, &response, body.c_str()), 0);
    zString message;
    int code = 0;
    EXPECT_TRUE(zXMLRPC(static_cast<const zRecord&>(response)).FaultInfo(&message, &code)) << body;
    EXPECT_EQ(code, -1);
    EXPECT_STREQ(message, "Error executing method");
}

TEST_F(RPCTest, CallsThatFindNoExecutorOrAreNotXML) {
    enum Answer { kNotFound, kFault, kNothing };
    const std::string sum = "<param><value><int>1</int></value></param>"
                            "<param><value><int>2</int></value></param>";
    struct Case {
        const char* what;
        std::string body;
        Answer answer;
    } cases[] = {
        {"unknown method", Call("Nobody", ""), kNotFound},
        {"no method name", "<methodCall><params/></methodCall>", kNotFound},
        // A call the parser cannot read to its end is never run on what came before.
        {"not XML", "<methodCall> this is <<< not & XML", kFault},
        {"cut short", "<methodCall><methodName>Su", kFault},
        {"control character", Call("Sum", sum + "<param><value><string>a\x01b</string></value></param>"),
         kFault},
        {"not UTF-8", Call("Sum", sum + "<param><value><string>caf\xe9</string></value></param>"), kFault},
        {"no call at all", "plain text body", kNothing},
        {"empty", "", kNothing},
    };
    Client client(fPort);
    ASSERT_TRUE(client.Connected());
    for (const Case& c : cases) {
        ASSERT_TRUE(client.Send(PostXML(c.body))) << c.what;
        if (c.answer == kNothing) continue;
        std::string head, body;
        ASSERT_TRUE(client.ReadReply(head, body)) << c.what;
        if (c.answer == kNotFound) {
            EXPECT_EQ(head, kNotFoundHead) << c.what;
            EXPECT_EQ(body.size(), 126u) << c.what;
            continue;
        }
        zRecord response;
        ASSERT_EQ(zXML::ParseBuffer(255, &response, body.c_str()), 0) << c.what;
        zString message;
        int code = 0;
        EXPECT_TRUE(zXMLRPC(static_cast<const zRecord&>(response)).FaultInfo(&message, &code)) << body;
        EXPECT_EQ(code, -32700) << c.what;
    }
    EXPECT_EQ(fExecutor->fCalls.load(), 0);
    // Unanswered requests leave the connection usable.
    ASSERT_TRUE(client.Send(PostXML(Call("Sum", sum))));
    std::string head, body;
    ASSERT_TRUE(client.ReadReply(head, body));
    EXPECT_NE(body.find("<int>3</int>"), std::string::npos) << body;
    EXPECT_EQ(fExecutor->fCalls.load(), 1);
}

TEST_F(RPCTest, PythonGetsAFaultForAStringItCannotSend) {
    ASSERT_TRUE(httptest::HasTool(httptest::Python()))
        << "python3 is in the package list and must be installed";
    int status = -1;
    const std::string out = Python(R"(
import sys, xmlrpc.client
proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%s/RPC2" % sys.argv[1])
for text in ["a\x01b", "ok"]:
    try:
        print(proxy.Sum(1, 2, text))
    except xmlrpc.client.Fault as fault:
        print("fault", fault.faultCode)
)",
                                   &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "fault -32700\n3\n");
    EXPECT_EQ(fExecutor->fCalls.load(), 1);
}

TEST_F(RPCTest, ExecutorsAreAskedInOrderAndCanBeRemoved) {
    TestExecutor* second = new TestExecutor(100);
    fHandler->InstallExecutor(second);
    const std::string sum = PostXML(Call("Sum", "<param><value><int>1</int></value></param>"
                                                "<param><value><int>1</int></value></param>"));
    Client client(fPort);
    ASSERT_TRUE(client.Connected());
    std::string head, body;
    ASSERT_TRUE(client.Send(sum));
    ASSERT_TRUE(client.ReadReply(head, body));
    EXPECT_NE(body.find("<int>2</int>"), std::string::npos) << body; // the first one answered
    EXPECT_EQ(second->fCalls.load(), 0);

    fHandler->RemoveExecutor(fExecutor);
    ASSERT_TRUE(client.Send(sum));
    ASSERT_TRUE(client.ReadReply(head, body));
    EXPECT_NE(body.find("<int>102</int>"), std::string::npos) << body;

    fHandler->RemoveExecutor(second);
    EXPECT_EQ(second->RefCount(), 1); // the handler gave its reference back
    ASSERT_TRUE(client.Send(sum));
    ASSERT_TRUE(client.ReadReply(head, body));
    EXPECT_EQ(head, kNotFoundHead);
    second->Release();
    fHandler->InstallExecutor(fExecutor); // TearDown's server still expects it
}

TEST(cHttpHandlerRPC, ChunkedPieces) {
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
    cHttpHandlerRPC::SendChunkedHeaders(server.get());
    cHttpHandlerRPC::SendChunkedSection(server.get(), 26, "abcdefghijklmnopqrstuvwxyz");
    cHttpHandlerRPC::SendChunkedSection(server.get(), 0, nullptr);
    const std::string expected =
        "HTTP/1.0 200 OK\r\nServer: quor_httpd/0.1.0\r\nContent-Type: text/plain\r\n"
        "Transfer-Encoding: chunked\r\n\r\n1a\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n";
    EXPECT_EQ(client.ReadBytes(expected.size()), expected);
}

} // namespace
