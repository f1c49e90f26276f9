// XML-RPC documents over records: the exact shapes written, reading them back
// through text, faults, the whole-record parameter, documents of the wrong
// shape, and both directions against Python's XML-RPC library.
#include "zBoot.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zString.h"
#include "zStringID.h"
#include "zTrace.h"
#include "zXML.h"
#include "zXMLRPC.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace {

std::string g_dir;

class Env : public testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/halvane_zxmlrpc_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        g_dir = pattern;
        zTrace::Initialize((g_dir.substr(5) + "/trace.txt").c_str());
        zBoot::Startup();
    }
    void TearDown() override {
        zBoot::Shutdown();
        std::string command = "rm -rf '" + g_dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
};
const testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new Env);

std::string Write(const zRecord& record, bool header = false) {
    zBuffer buffer;
    EXPECT_EQ(zXML::RecordToBuffer(buffer, record, zXML::kAttributes | zXML::kText, false, header), 0);
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// The document as it arrives at the other end: text parsed with all options.
void Receive(const zRecord& sent, zRecord& received) {
    const std::string text = Write(sent, true);
    ASSERT_EQ(zXML::ParseBuffer(255, &received, text.c_str()), 0) << text;
}

// Runs a Python script; its standard output, and a failure when it fails.
std::string RunPython(const std::string& script) {
    const std::string path = g_dir + "/peer.py";
    std::ofstream(path) << script;
    FILE* pipe = popen(("python3 '" + path + "' 2>&1").c_str(), "r");
    EXPECT_NE(pipe, nullptr) << "python3 is needed for the peer tests";
    if (!pipe) return "";
    std::string out;
    char chunk[512];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    return out;
}

std::string Tag(const zRecord* record) {
    return record ? record->AsCString(zXML::kTagID, "(none)") : "(null)";
}

// ---------------------------------------------------------------------------
// Building

TEST(XMLRPCBuild, CallHasTheStandardShapes) {
    zRecord doc;
    zXMLRPC call(doc);
    call.SetMethod("first.name");
    call.SetMethod("show.list"); // replaces the name, keeps one element
    call.AppendStringParam("a<b");
    call.AppendInt32Param(-5);
    call.AppendBoolParam(true);
    call.AppendBoolParam(false);
    EXPECT_EQ(Write(doc), "<methodCall><methodName>show.list</methodName><params>"
                          "<param><value><string>a&lt;b</string></value></param>"
                          "<param><value><int>-5</int></value></param>"
                          "<param><value><boolean>true</boolean></value></param>"
                          "<param><value><boolean>false</boolean></value></param>"
                          "</params></methodCall>");
    EXPECT_STREQ(call.GetMethod(), "show.list");
}

TEST(XMLRPCBuild, StructureMembersFollowTheVariableTypes) {
    zRecord record;
    record.SetInt32("a", 7);
    record.SetCString("b", "x");
    zRecord* c = new zRecord("c");
    c->SetInt32("d", 1);
    record.AddChild(c);
    record.AddChild(new zRecord); // without a tag: not a member

    zRecord doc;
    zXMLRPC call(doc);
    call.SetMethod("m");
    call.AppendStructParam(record);
    EXPECT_EQ(Write(doc), "<methodCall><methodName>m</methodName><params><param><value><struct>"
                          "<member><name>a</name><value><int>7</int></value></member>"
                          "<member><name>b</name><value><string>x</string></value></member>"
                          "<member><name>c</name><value><struct>"
                          "<member><name>d</name><value><int>1</int></value></member>"
                          "</struct></value></member>"
                          "</struct></value></param></params></methodCall>");

    // Read back: the nested structure arrives as an empty text.
    zRecord received;
    Receive(doc, received);
    zRecord out;
    ASSERT_EQ(zXMLRPC(received).GetStructParam(0, &out), 0);
    EXPECT_EQ(out.AsInt32("a", 0), 7);
    EXPECT_STREQ(out.AsCString("b", "?"), "x");
    EXPECT_TRUE(out.ExistsName("c"));
    EXPECT_STREQ(out.AsCString("c", "?"), "");
}

TEST(XMLRPCBuild, TypeElementOfEachVariableType) {
    zRecord record;
    record.SetBool("flag", true);
    record.SetUInt8("u8", 200);
    record.SetInt16("i16", -300);
    record.SetUInt32("u32", 4000000000u);
    record.SetInt64("i64", 5000000000LL);
    record.SetDouble("ratio", 0.25);
    record.SetRect("frame", zRect(1, 2, 3, 4));
    record.SetCString("bits", "AAEC");
    record.SetInt32("bits_as_int", 3);

    zRecord doc;
    zXMLRPC(doc).AppendStructParam(record);
    zRecord received;
    Receive(doc, received);
    const zRecord* structure = received.Child(0)->Child(0)->Child(0)->Child(0);
    ASSERT_EQ(Tag(structure), "struct");
    struct Expected {
        const char* name;
        const char* type;
        const char* text;
    } expected[] = {
        {"flag", "int", "1"},
        {"u8", "int", "200"},
        {"i16", "int", "-300"},
        {"u32", "int", "4000000000"},
        {"i64", "string", "5000000000"},
        {"ratio", "string", "0.25"},
        {"frame", "string", "1,2,3,4"},
        {"bits", "base64", "AAEC"},
        {"bits_as_int", "int", "3"},
    };
    ASSERT_EQ(structure->ChildCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < structure->ChildCount(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const zRecord* member = structure->Child(static_cast<unsigned>(i));
        EXPECT_STREQ(zXML::GetText(*member->Child(0), 0), expected[i].name);
        const zRecord* typed = member->Child(1)->Child(0);
        EXPECT_EQ(Tag(typed), expected[i].type);
        EXPECT_STREQ(zXML::GetText(*typed, 0), expected[i].text);
    }

    // The reading side infers the types from the text.
    zRecord out;
    ASSERT_EQ(zXMLRPC(received).GetStructParam(0, &out), 0);
    EXPECT_NE(out.VariableTypeByID(static_cast<unsigned>(zStringID::ID("ratio"))), zVariable::kText);
    EXPECT_DOUBLE_EQ(out.AsDouble("ratio", 0), 0.25);
    EXPECT_EQ(out.AsInt64("i64", 0), 5000000000LL);
    EXPECT_EQ(out.AsRect("frame", zRect()), zRect(1, 2, 3, 4));
    EXPECT_STREQ(out.AsCString("bits", ""), "AAEC");
}

TEST(XMLRPCBuild, ArrayOfStructuresReadsBackAsChildren) {
    zRecord list;
    for (int i = 0; i < 3; ++i) {
        zRecord* item = new zRecord("item");
        item->SetInt32("k", i);
        item->SetCString("name", ("cam " + std::to_string(i)).c_str());
        list.AddChild(item);
    }
    zRecord doc;
    zXMLRPC call(doc);
    call.SetMethod("list");
    call.AppendStringParam("before");
    call.AppendStructArrayParam(list);
    zRecord received;
    Receive(doc, received);

    zRecord out;
    out.AddChild(new zRecord("existing"));
    zXMLRPC reply(received);
    ASSERT_EQ(reply.GetStructArrayParam(1, &out), 0);
    ASSERT_EQ(out.ChildCount(), 4);
    EXPECT_EQ(Tag(out.Child(0)), "existing");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out.Child(static_cast<unsigned>(i + 1))->AsInt32("k", -1), i);
        EXPECT_STREQ(out.Child(static_cast<unsigned>(i + 1))->AsCString("name", ""),
                     ("cam " + std::to_string(i)).c_str());
    }
    zRecord wrong;
    EXPECT_EQ(reply.GetStructArrayParam(0, &wrong), -1);
}

TEST(XMLRPCBuild, WholeRecordTravelsAsTheRecordParameter) {
    zRecord shot("shot");
    shot.set_id(42);
    shot.SetCString("name", "s1");
    shot.SetInt32("n", 2);
    zRecord* take = new zRecord("take");
    take->SetDouble("at", 1.5);
    zXML::AddTextChild(*take, "hello there");
    shot.AddChild(take);
    shot.AddChild(new zRecord("note"));

    zRecord doc;
    zXMLRPC call(doc);
    call.SetMethod("shots.put");
    call.AppendZRecordParam(shot);
    // A deep copy, record id included, tagged "record", with no value wrapper.
    const zRecord* copy = doc.Child(1)->Child(0)->Child(0);
    EXPECT_EQ(Tag(copy), "record");
    EXPECT_EQ(copy->RecordID(), 42);
    EXPECT_EQ(Write(doc), "<methodCall><methodName>shots.put</methodName><params><param>"
                          "<record name=\"s1\" n=\"2\"><take at=\"1.5\">hello there</take><note /></record>"
                          "</param></params></methodCall>");

    zRecord received;
    Receive(doc, received);
    zRecord out("something else");
    out.SetInt32("stale", 1);
    ASSERT_EQ(zXMLRPC(received).GetZRecordParam(0, &out), 0);
    EXPECT_EQ(Tag(&out), "record");
    EXPECT_FALSE(out.ExistsName("stale"));
    shot.SetCString(zXML::kTagID, "record");
    EXPECT_EQ(Write(out), Write(shot));
}

TEST(XMLRPCBuild, ConstViewOnlyReads) {
    zRecord doc;
    const zRecord& constDoc = doc;
    zXMLRPC view(constDoc);
    zRecord some;
    some.SetInt32("v", 1);
    some.AddChild(new zRecord("child"));
    view.SetMethod("x");
    view.MakeResponse();
    view.SetFault("f", 1);
    view.AppendStringParam("s");
    view.AppendInt32Param(1);
    view.AppendBoolParam(true);
    view.AppendStructParam(some);
    view.AppendStructArrayParam(some);
    view.AppendZRecordParam(some);
    EXPECT_TRUE(doc.IsEmpty());
    EXPECT_EQ(view.GetMethod(), nullptr);
}

// ---------------------------------------------------------------------------
// Faults and responses

TEST(XMLRPCFault, FaultReadsBackWithItsCodeAndText) {
    zRecord doc;
    zXMLRPC(doc).SetFault("Error executing method", -3);
    EXPECT_EQ(Write(doc),
              "<methodResponse><fault><value><struct>"
              "<member><name>faultCode</name><value><int>-3</int></value></member>"
              "<member><name>faultString</name><value><string>Error executing method</string></value>"
              "</member></struct></value></fault></methodResponse>");
    zRecord received;
    Receive(doc, received);
    zXMLRPC reply(received);
    EXPECT_TRUE(reply.IsFault());
    zString message;
    int code = 0;
    EXPECT_TRUE(reply.FaultInfo(&message, &code));
    EXPECT_STREQ(message.Str(), "Error executing method");
    EXPECT_EQ(code, -3);
}

TEST(XMLRPCFault, FaultAfterParametersAndResponses) {
    zRecord doc;
    zXMLRPC response(doc);
    response.SetMethod("call");
    response.AppendStringParam("kept");
    response.MakeResponse(); // empties the call
    EXPECT_EQ(Write(doc), "<methodResponse />");
    response.AppendInt32Param(1);
    response.SetFault("late", 9);
    EXPECT_EQ(Tag(doc.Child(0)), "params");
    EXPECT_EQ(Tag(doc.Child(1)), "fault");
    // The first child decides: this is not a fault.
    EXPECT_FALSE(response.IsFault());
    zString message("unchanged");
    int code = 77;
    EXPECT_FALSE(response.FaultInfo(&message, &code));
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(message.Str(), "unchanged");
    int value = 0;
    EXPECT_EQ(response.GetInt32Param(0, &value), 0);
    EXPECT_EQ(value, 1);
}

TEST(XMLRPCFault, FaultWithoutCodeIsNotReadAsOne) {
    zRecord doc;
    ASSERT_EQ(zXML::ParseBuffer(255, &doc,
                                "<methodResponse><fault><value><struct><member><name>faultString</name>"
                                "<value><string>x</string></value></member></struct></value></fault>"
                                "</methodResponse>"),
              0);
    zXMLRPC reply(doc);
    EXPECT_TRUE(reply.IsFault());
    int code = 5;
    EXPECT_FALSE(reply.FaultInfo(nullptr, &code));
    EXPECT_EQ(code, 0);
}

// ---------------------------------------------------------------------------
// Reading documents of the wrong shape

TEST(XMLRPCRead, WrongShapesAndTypesGiveMinusOne) {
    zRecord doc;
    ASSERT_EQ(zXML::ParseBuffer(
                  255, &doc,
                  "<methodResponse><params>\n"
                  "  <param><value><i4>5</i4></value></param>\n"
                  "  <param><value>bare text</value></param>\n"
                  "  <param><value><double>2.5</double></value></param>\n"
                  "  <param><value><boolean>yes</boolean></value></param>\n"
                  "  <param><value><string></string></value></param>\n"
                  "  <param><value><int>abc</int></value></param>\n"
                  "  <param/>\n"
                  "  <param><value><array><data><value><int>1</int></value>"
                  "<value><struct><member><name>k</name><value>v</value></member></struct></value>"
                  "<other/></data></array></value></param>\n"
                  "  <param><value><struct><member><value>no name</value></member>"
                  "<member><name>no_value</name></member><member><name></name><value>x</value></member>"
                  "<member><name>ok</name><value>1</value></member></struct></value></param>\n"
                  "</params></methodResponse>"),
              0);
    zXMLRPC reply(doc);
    zString text("sentinel");
    int number = 99;
    bool flag = false;
    zRecord record;

    EXPECT_EQ(reply.GetMethod(), nullptr);
    EXPECT_FALSE(reply.IsFault());
    EXPECT_EQ(reply.GetInt32Param(0, &number), -1); // only "int" is read
    EXPECT_EQ(reply.GetStringParam(1, &text), -1);  // no typed element
    EXPECT_EQ(reply.GetInt32Param(2, &number), -1);
    EXPECT_EQ(reply.GetStringParam(2, &text), -1);
    EXPECT_EQ(reply.GetBoolParam(3, &flag), -1);
    EXPECT_EQ(number, 99);
    EXPECT_STREQ(text.Str(), "sentinel");
    EXPECT_EQ(reply.GetStringParam(4, &text), 0);
    EXPECT_STREQ(text.Str(), "");
    EXPECT_EQ(reply.GetInt32Param(5, &number), 0);
    EXPECT_EQ(number, 0);
    for (int n : {6, 9, 100, -1}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(reply.GetStringParam(n, &text), -1);
        EXPECT_EQ(reply.GetInt32Param(n, &number), -1);
        EXPECT_EQ(reply.GetBoolParam(n, &flag), -1);
        EXPECT_EQ(reply.GetStructParam(n, &record), -1);
        EXPECT_EQ(reply.GetStructArrayParam(n, &record), -1);
        EXPECT_EQ(reply.GetZRecordParam(n, &record), -1);
    }
    EXPECT_EQ(reply.GetZRecordParam(0, &record), -1);
    EXPECT_EQ(reply.GetStructParam(7, &record), -1); // an array is not a structure

    // Entries of another shape are skipped.
    EXPECT_EQ(reply.GetStructArrayParam(7, &record), 0);
    ASSERT_EQ(record.ChildCount(), 1);
    EXPECT_STREQ(record.Child(0)->AsCString("k", ""), "v");

    // Members without a name or value are skipped; so is an empty name.
    zRecord members;
    ASSERT_EQ(reply.GetStructParam(8, &members), 0);
    EXPECT_EQ(members.VariableCount(), 1);
    EXPECT_EQ(members.AsInt32("ok", 0), 1);

    // Null outputs.
    EXPECT_EQ(reply.GetStringParam(4, nullptr), -1);
    EXPECT_EQ(reply.GetInt32Param(5, nullptr), -1);
    EXPECT_EQ(reply.GetStructParam(8, nullptr), -1);
}

TEST(XMLRPCRead, BodiesThatAreNotXMLFailToParse) {
    struct Case {
        const char* body;
        int firstParam; // what reading the first parameter as int gives afterwards
    } cases[] = {
        {"", -1},
        {"404 Not Found", -1},
        {"{\"jsonrpc\": \"2.0\"}", -1},
        {"<methodResponse><params>", -1},
        // A truncated reply keeps what arrived whole.
        {"<methodResponse><params><param><value><int>1</int></value></param>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        zRecord doc;
        EXPECT_EQ(zXML::ParseBuffer(255, &doc, c.body), -1);
        zXMLRPC reply(doc);
        int number = -7;
        EXPECT_EQ(reply.GetInt32Param(0, &number), c.firstParam);
        EXPECT_EQ(number, c.firstParam == 0 ? 1 : -7);
        EXPECT_EQ(reply.GetMethod(), nullptr);
        EXPECT_FALSE(reply.IsFault());
    }
}

TEST(XMLRPCRead, BooleanTexts) {
    struct Case {
        const char* text;
        int result;
        bool value;
    } cases[] = {
        {"true", 0, true},   {"True", 0, true}, {"1", 0, true},    {"t", 0, true},
        {"false", 0, false}, {"F", 0, false},   {"0", 0, false},   {"yes", -1, false},
        {"", -1, false},     {" 1", -1, false}, {"no", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        zRecord element("boolean");
        zXML::AddTextChild(element, c.text);
        bool value = !c.value;
        EXPECT_EQ(zXMLRPC::xmlrpc_to_boolean(&element, &value), c.result);
        if (c.result == 0) {
            EXPECT_EQ(value, c.value);
        }
    }
    bool value;
    EXPECT_EQ(zXMLRPC::xmlrpc_to_boolean(nullptr, &value), -1);
}

// ---------------------------------------------------------------------------
// A real peer: Python's XML-RPC library

TEST(XMLRPCPeer, PythonReadsOurCall) {
    zRecord doc;
    zXMLRPC call(doc);
    call.SetMethod("show.add");
    call.AppendStringParam("a<b & \"c\" caf\xC3\xA9");
    call.AppendInt32Param(-5);
    zRecord structure;
    structure.SetInt32("a", 7);
    structure.SetCString("b", "x");
    zRecord* c = new zRecord("c");
    c->SetInt32("d", 1);
    structure.AddChild(c);
    call.AppendStructParam(structure);
    zRecord list;
    for (int i = 1; i <= 2; ++i) {
        zRecord* item = new zRecord("item");
        item->SetInt32("k", i);
        list.AddChild(item);
    }
    call.AppendStructArrayParam(list);
    std::ofstream(g_dir + "/call.xml", std::ios::binary) << Write(doc, true);

    const std::string out = RunPython("import xmlrpc.client\n"
                                      "params, method = xmlrpc.client.loads(open('" +
                                      g_dir +
                                      "/call.xml', 'rb').read())\n"
                                      "print(ascii((method, params)))\n");
    EXPECT_EQ(out, "('show.add', ('a<b & \"c\" caf\\xe9', -5, {'a': 7, 'b': 'x', 'c': {'d': 1}}, "
                   "[{'k': 1}, {'k': 2}]))\n");
}

TEST(XMLRPCPeer, WeReadPythonsCallAndFault) {
    const std::string out =
        RunPython("import xmlrpc.client\n"
                  "call = xmlrpc.client.dumps(('hi & bye', 42, True, {'name': 'cam', 'w': 1920, 'ratio': 1.5,"
                  " 'sub': {'x': 1}}, [{'k': 'a'}, {'k': 'b'}, 7]), methodname='camera.set')\n"
                  "open('" +
                  g_dir +
                  "/pycall.xml', 'w').write(call)\n"
                  "fault = xmlrpc.client.dumps(xmlrpc.client.Fault(-32601, 'no such method <x>'),"
                  " methodresponse=True)\n"
                  "open('" +
                  g_dir + "/pyfault.xml', 'w').write(fault)\n");
    EXPECT_EQ(out, "");

    zRecord doc;
    ASSERT_EQ(zXML::ParseFile(255, &doc, (g_dir + "/pycall.xml").c_str()), 0);
    zXMLRPC call(doc);
    EXPECT_STREQ(call.GetMethod(), "camera.set");
    zString text;
    ASSERT_EQ(call.GetStringParam(0, &text), 0);
    EXPECT_STREQ(text.Str(), "hi & bye");
    int number = 0;
    ASSERT_EQ(call.GetInt32Param(1, &number), 0);
    EXPECT_EQ(number, 42);
    bool flag = false;
    ASSERT_EQ(call.GetBoolParam(2, &flag), 0);
    EXPECT_TRUE(flag);
    zRecord structure;
    ASSERT_EQ(call.GetStructParam(3, &structure), 0);
    EXPECT_STREQ(structure.AsCString("name", ""), "cam");
    EXPECT_EQ(structure.AsInt32("w", 0), 1920);
    EXPECT_DOUBLE_EQ(structure.AsDouble("ratio", 0), 1.5);
    EXPECT_STREQ(structure.AsCString("sub", "?"), "");
    zRecord list;
    ASSERT_EQ(call.GetStructArrayParam(4, &list), 0);
    ASSERT_EQ(list.ChildCount(), 2);
    EXPECT_STREQ(list.Child(1)->AsCString("k", ""), "b");

    zRecord faultDoc;
    ASSERT_EQ(zXML::ParseFile(255, &faultDoc, (g_dir + "/pyfault.xml").c_str()), 0);
    zXMLRPC fault(faultDoc);
    EXPECT_TRUE(fault.IsFault());
    zString message;
    int code = 0;
    ASSERT_TRUE(fault.FaultInfo(&message, &code));
    EXPECT_EQ(code, -32601);
    EXPECT_STREQ(message.Str(), "no such method <x>");
}

} // namespace
