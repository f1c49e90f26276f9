// Multipart bodies: the record that describes one, the texts the writer makes,
// the reader that finds the parts again (also in what the server really
// sends), the header-line and header-entry functions, and the delimiter search.
#include "cBoyerMoore.h"
#include "cBuffer.h"
#include "cHttpHandlerRPC.h"
#include "cMultipartReader.h"
#include "cMultipartRecord.h"
#include "cMultipartWriter.h"
#include "cUtils.h"

#include "zBuffer.h"
#include "zList.h"
#include "zRecord.h"
#include "zSocket.h"
#include "zString.h"

#include "http_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new httptest::BootEnv("multipart"));

const std::string kBoundary = cMultipartRecord::kDefaultBoundary;

class BytesBuffer : public cBuffer {
public:
    explicit BytesBuffer(std::string bytes) : fBytes(std::move(bytes)) {}
    const void* Data() override { return fBytes.data(); }
    unsigned int Size() override { return unsigned(fBytes.size()); }

private:
    std::string fBytes;
};

std::string BinaryBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = char(random() & 0xFF);
    // A near-delimiter inside the data must not end the part.
    if (n > 64) bytes.replace(20, 8 + 10, "\r\n--" + kBoundary.substr(0, 14));
    return bytes;
}

std::string SectionData(const cMultipartReader& reader, zRecord& record, int index, const std::string& body) {
    cMultipartRecord parts(&record);
    cMultipartRecord::Section section;
    if (parts.GetSection(section, index) != 0) return "<no section>";
    const char* data = nullptr;
    int size = 0;
    if (reader.GetSectionData(section, body.data(), int(body.size()), &data, &size) != 0) return "<no data>";
    return std::string(data, size_t(size));
}

// The body as the server builds it: section 0's header and data, "\r\n" and
// header and data of every other section, then "\r\n" and the footer.
std::string WriteBody(zRecord& record, const std::vector<std::string>& data) {
    cMultipartWriter writer(&record);
    zString piece;
    std::string body;
    for (size_t i = 0; i < data.size(); ++i) {
        if (i) body += "\r\n";
        body += writer.GetSectionHeader(piece, int(i));
        body += data[i];
    }
    body += "\r\n";
    body += writer.GetMessageFooter(piece);
    return body;
}

void Describe(zRecord& record, const std::vector<std::string>& data) {
    cMultipartRecord parts(&record);
    parts.AddSection(int(data[0].size()), "text/xml; charset=UTF-8");
    for (size_t i = 1; i < data.size(); ++i) {
        const int index = parts.AddSection(int(data[i].size()), "image/jpeg");
        zString id;
        parts.AddSectionHeader(
            index, "Content-ID",
            cUtils::XOP_MakeContentIDHeaderString(id, ("tile" + std::to_string(i)).c_str()));
    }
}

TEST(cMultipartRecord, SectionsHeadersAndLookups) {
    zRecord record;
    cMultipartRecord parts(&record);
    EXPECT_STREQ(parts.GetBoundary(), "IjgjUbgkkxij_5734ra124vuktu9d");
    EXPECT_EQ(parts.AddSection(10, "text/xml"), 0);
    EXPECT_EQ(parts.AddSection(20, nullptr), 1);
    parts.AddSectionHeader(1, "Content-ID", "<a>");
    parts.AddSectionHeader(7, "Content-ID", "<nowhere>"); // no such section: nothing

    cMultipartRecord::Section section;
    ASSERT_EQ(parts.GetSection(section, 1), 0);
    EXPECT_EQ(section.GetDataSize(), 20);
    EXPECT_EQ(section.GetDataOffset(), 0);
    ASSERT_EQ(section.HeaderCount(), 1);
    zString name, value;
    EXPECT_EQ(section.HeaderByIndex(0, name, value), 0);
    EXPECT_STREQ(name, "Content-ID");
    EXPECT_STREQ(value, "<a>");
    int nameLength = -1, valueLength = -1;
    EXPECT_EQ(section.HeaderSizeByIndex(0, nameLength, valueLength), 0);
    EXPECT_EQ(nameLength, 10);
    EXPECT_EQ(valueLength, 3);
    EXPECT_EQ(section.HeaderByIndex(1, name, value), -1);
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(value, "");
    EXPECT_EQ(section.HeaderSizeByIndex(-1, nameLength, valueLength), -1);
    EXPECT_EQ(nameLength, 0);
    EXPECT_STREQ(section.HeaderByName("Content-ID", "none"), "<a>");
    EXPECT_STREQ(section.HeaderByName("X-Other", "none"), "none");

    ASSERT_EQ(parts.FindSectionBySectionHeaderValue(section, "Content-ID", "<a>"), 0);
    EXPECT_EQ(section.Record(), parts.GetSectionRecord(1));
    EXPECT_EQ(parts.FindSectionBySectionHeaderValue(section, "Content-ID", "<a"), -1);
    EXPECT_TRUE(section.IsNull());

    // A null handle answers without touching anything.
    EXPECT_EQ(parts.GetSection(section, 2), -1);
    EXPECT_TRUE(section.IsNull());
    EXPECT_EQ(section.AddHeader("X", "y"), -1);
    EXPECT_EQ(section.HeaderCount(), -1);
    EXPECT_EQ(section.GetDataSize(), 0);
    EXPECT_STREQ(section.HeaderByName("X", "dflt"), "dflt");
    EXPECT_EQ(parts.GetSectionRecord(-1), nullptr);

    record.SetCString("__quor_mime_boundry", "other");
    EXPECT_STREQ(parts.GetBoundary(), "other");
}

TEST(cMultipartWriter, HeaderTexts) {
    zRecord record;
    cMultipartRecord parts(&record);
    parts.AddSection(5, "text/xml; charset=UTF-8");
    parts.AddSectionHeader(0, "Content-ID", "<x>");
    cMultipartWriter writer(&record);
    zString out;
    EXPECT_STREQ(writer.GetSectionHeader(out, 0),
                 "--IjgjUbgkkxij_5734ra124vuktu9d\r\nContent-Type: text/xml; "
                 "charset=UTF-8\r\nContent-ID: <x>\r\n\r\n");
    EXPECT_STREQ(writer.GetMessageFooter(out), "--IjgjUbgkkxij_5734ra124vuktu9d--");
    const long length = writer.ContentLength();
    const std::string expected = "MIME-Version: 1.0\r\nContent-Type: multipart/related;boundary="
                                 "IjgjUbgkkxij_5734ra124vuktu9d\r\nContent-Length: " +
                                 std::to_string(length) + "\r\n";
    EXPECT_EQ(std::string(writer.GetHttpHeader(out, false)), expected);
    EXPECT_EQ(std::string(writer.GetHttpHeader(out, true)), expected + "\r\n");
    EXPECT_STREQ(record.AsCString("Content-Type", ""), "multipart/related");
}

TEST(cMultipartReader, WrittenBodyReadsBackExactly) {
    const std::vector<std::string> data = {"<methodResponse/>", BinaryBytes(3000, 1), BinaryBytes(1, 2),
                                           std::string()};
    zRecord written;
    Describe(written, data);
    const std::string body = WriteBody(written, data);
    EXPECT_EQ(cMultipartWriter(&written).ContentLength(), long(body.size()));

    zRecord read;
    cMultipartReader reader(&read);
    ASSERT_EQ(
        reader.Parse_BodyOnly(body.data(), int(body.size()), kBoundary.data(), int(kBoundary.size()), 0), 0);
    ASSERT_EQ(read.ChildCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(SectionData(reader, read, i, body), data[size_t(i)]) << "section " << i;
    cMultipartRecord parts(&read);
    cMultipartRecord::Section section;
    ASSERT_EQ(parts.FindSectionBySectionHeaderValue(section, "Content-ID", "<tile2>"), 0);
    EXPECT_EQ(section.GetDataSize(), 1);
    EXPECT_STREQ(section.HeaderByName("Content-Type", ""), "image/jpeg");

    // Only the body that was parsed gives up its parts.
    const char* where = nullptr;
    int size = 7;
    parts.GetSection(section, 1);
    EXPECT_EQ(reader.GetSectionData(section, body.data(), int(body.size()) - 1, &where, &size), -1);
    EXPECT_EQ(where, nullptr);
    EXPECT_EQ(size, 0);
}

TEST(cMultipartReader, BodyAfterAPrefixCountsOffsetsFromTheBodyStart) {
    const std::vector<std::string> data = {"xml", "bin"};
    zRecord written;
    Describe(written, data);
    const std::string body = "preamble " + WriteBody(written, data);
    zRecord read;
    cMultipartReader reader(&read);
    ASSERT_EQ(
        reader.Parse_BodyOnly(body.data(), int(body.size()), kBoundary.data(), int(kBoundary.size()), 9), 0);
    EXPECT_EQ(SectionData(reader, read, 0, body), "xml");
    EXPECT_EQ(SectionData(reader, read, 1, body), "bin");
}

TEST(cMultipartReader, MalformedBodiesFail) {
    const std::string d = "--" + kBoundary;
    const std::string good = d + "\r\nA: 1\r\n\r\nxx\r\n" + d + "--";
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"closing -- missing", d + "\r\nA: 1\r\n\r\nxx\r\n" + d},
        {"data never ends", d + "\r\nA: 1\r\n\r\nxx and more"},
        {"no delimiter at the start", "xx" + good},
        {"another boundary", "--IjgjUbgkkxij_5734ra124vuktu9X\r\n\r\nxx\r\n" + d + "--"},
        {"cut inside the headers", d + "\r\nA: 1\r\n"},
        {"nothing after the empty line", d + "\r\nA: 1\r\n\r\n"},
        {"only the boundary", d},
        {"shorter than the boundary", "--Ijgj"},
    };
    for (const Case& c : cases) {
        zRecord read;
        cMultipartReader reader(&read);
        EXPECT_EQ(reader.Parse_BodyOnly(c.body.data(), int(c.body.size()), kBoundary.data(),
                                        int(kBoundary.size()), 0),
                  -1)
            << c.what;
    }
    zRecord read;
    cMultipartReader reader(&read);
    EXPECT_EQ(
        reader.Parse_BodyOnly(good.data(), int(good.size()), kBoundary.data(), int(kBoundary.size()), 0), 0);
    EXPECT_EQ(reader.Parse_BodyOnly(nullptr, 10, kBoundary.data(), int(kBoundary.size()), 0), -1);
    EXPECT_EQ(reader.Parse_BodyOnly(good.data(), int(good.size()), nullptr, 5, 0), -1);
    EXPECT_EQ(reader.Parse_BodyOnly(good.data(), int(good.size()), kBoundary.data(), 0, 0), -1);
    EXPECT_EQ(
        reader.Parse_BodyOnly(good.data(), int(good.size()), kBoundary.data(), int(kBoundary.size()), -4),
        -1);
}

TEST(cMultipartReader, RepeatedDelimitersGiveEmptyPartsNotGarbage) {
    const std::string d = "--" + kBoundary;
    // A delimiter right behind the previous one: the part in between is empty.
    const std::string body =
        d + "\r\n\r\nfirst\r\n" + d + "\r\n\r\n\r\n" + d + "\r\n\r\nthird\r\n" + d + "--";
    zRecord read;
    cMultipartReader reader(&read);
    ASSERT_EQ(
        reader.Parse_BodyOnly(body.data(), int(body.size()), kBoundary.data(), int(kBoundary.size()), 0), 0);
    ASSERT_EQ(read.ChildCount(), 3);
    EXPECT_EQ(SectionData(reader, read, 0, body), "first");
    EXPECT_EQ(SectionData(reader, read, 1, body), "");
    EXPECT_EQ(SectionData(reader, read, 2, body), "third");
}

TEST(cMultipartReader, WithHeaders) {
    const std::string d = "--abc";
    const std::string body = d + "\r\nContent-ID: <p>\r\n\r\npart\r\n" + d + "--";
    struct Case {
        const char* what;
        std::string type;
        int result;
    } cases[] = {
        {"plain", "multipart/related;boundary=abc", 0},
        {"blanks and other entries", "multipart/related; type=\"text/xml\"; boundary = abc ", 0},
        {"quoted", "multipart/related; boundary=\"abc\"", 0},
        {"no boundary", "multipart/related; type=text/xml", -1},
        {"a longer name is another entry", "multipart/related; boundaryx=abc", -1},
    };
    for (const Case& c : cases) {
        const std::string text = "MIME-Version: 1.0\r\nContent-Type: " + c.type + "\r\n\r\n" + body;
        zRecord read;
        cMultipartReader reader(&read);
        ASSERT_EQ(reader.Parse_WithHeaders(text.data(), int(text.size())), c.result) << c.what;
        if (c.result != 0) continue;
        EXPECT_STREQ(read.AsCString("Content-Type", ""), "multipart/related") << c.what;
        EXPECT_STREQ(read.AsCString("MIME-Version", ""), "1.0") << c.what;
        ASSERT_EQ(read.ChildCount(), 1) << c.what;
        EXPECT_EQ(SectionData(reader, read, 0, body), "part") << c.what;
    }
    const std::string tooShort = "Content-Type: multipart/related;boundary=abc\r\n\r\n--";
    zRecord read;
    cMultipartReader reader(&read);
    EXPECT_EQ(reader.Parse_WithHeaders(tooShort.data(), int(tooShort.size())), -1);
}

TEST(cUtils, HeaderLines) {
    const std::string text = "Content-Type: text/xml\r\n"
                             "X-Folded: one\r\n\ttwo\r\n"
                             "NoBlank:value\r\n"
                             "no colon here\r\n"
                             "Empty:\r\n"
                             "Content-Type: image/png\r\n"
                             "\r\n"
                             "Body: not a header\r\n";
    zRecord record;
    const int length = cUtils::HeaderParse(text.data(), int(text.size()), &record);
    EXPECT_EQ(length, int(text.find("\r\n\r\n")) + 2);
    EXPECT_STREQ(record.AsCString("X-Folded", ""), "one\r\n\ttwo");
    EXPECT_STREQ(record.AsCString("NoBlank", ""), "alue"); // one blank is expected after the colon
    EXPECT_STREQ(record.AsCString("Empty", "missing"), "");
    EXPECT_STREQ(record.AsCString("Content-Type", ""), "image/png"); // the later one replaces
    EXPECT_FALSE(record.ExistsName("Body"));

    const std::string longName = std::string(255, 'n') + ": v\r\n" + std::string(254, 'm') + ": w\r\n";
    zRecord names;
    cUtils::HeaderParse(longName.data(), int(longName.size()), &names);
    EXPECT_EQ(names.VariableCount(), 1);
    EXPECT_STREQ(names.AsCString(std::string(254, 'm').c_str(), ""), "w");

    int line = -1;
    const char* colon = nullptr;
    EXPECT_EQ(cUtils::HeaderParse_ToNextLine("ab:c\r\nd", 7, &line, &colon), 6);
    EXPECT_EQ(line, 4);
    ASSERT_NE(colon, nullptr);
    EXPECT_EQ(*colon, ':');
    EXPECT_EQ(cUtils::HeaderParse_ToNextLine("abc", 3, &line, &colon), 3);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(colon, nullptr);
}

TEST(cUtils, HeaderEntries) {
    struct Case {
        const char* text;
        const char* name;
        const char* value; // null: not found
    } cases[] = {
        {"multipart/related;boundary=ABC", "boundary", "ABC"},
        {"multipart/related; b=1; boundary=XYZ", "boundary", "XYZ"},
        {"multipart/related; BOUNDARY = \"q\" ;x=y", "boundary", "\"q\""},
        {"multipart/related\r\n\t;boundary=ABC", "boundary", "ABC"},
        {"multipart/related", "boundary", nullptr},
        {"multipart/related;boundary=", "boundary", ""},
        {"", "boundary", nullptr},
    };
    for (const Case& c : cases) {
        const char* value = nullptr;
        int length = -1;
        const int result = cUtils::HeaderEntry_FindByName(c.text, c.name, &value, &length);
        if (!c.value) {
            EXPECT_EQ(result, -1) << c.text;
            EXPECT_EQ(value, nullptr) << c.text;
            EXPECT_EQ(length, 0) << c.text;
        } else {
            ASSERT_EQ(result, 0) << c.text;
            EXPECT_EQ(std::string(value, size_t(length)), c.value) << c.text;
        }
    }
    const char* name = nullptr;
    const char* value = nullptr;
    int nameLength = -1, valueLength = -1;
    const char* text = " text/xml ; a=b";
    EXPECT_EQ(cUtils::HeaderEntry_ParseToNextEntry(text, &name, &nameLength, &value, &valueLength), 11);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(nameLength, 0);
    EXPECT_EQ(std::string(value, size_t(valueLength)), "text/xml");

    zString out;
    EXPECT_STREQ(cUtils::XOP_MakeReference(out, "tile1"), "cid:tile1");
    EXPECT_STREQ(cUtils::XOP_MakeContentIDHeaderString(out, "tile1"), "<tile1>");
}

TEST(cBoyerMoore, AgreesWithAPlainSearch) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        // A small alphabet makes partial matches and repeats common.
        std::string data(size_t(random() % 400), '\0');
        for (char& c : data)
            c = char('a' + random() % 3);
        std::string pattern(size_t(1 + random() % 6), '\0');
        for (char& c : pattern)
            c = char('a' + random() % 3);
        const cBoyerMoore search(pattern.data(), int(pattern.size()));
        const size_t expected = data.find(pattern);
        EXPECT_EQ(search.FindIn(data.data(), int(data.size())),
                  expected == std::string::npos ? -1 : int(expected))
            << pattern << " in " << data;
    }
}

TEST(cBoyerMoore, PatternLengthLimits) {
    const std::string data(1000, 'z');
    const std::string p255(255, 'z'), p256(256, 'z');
    EXPECT_EQ(cBoyerMoore(p255.data(), 255).FindIn(data.data(), int(data.size())), 0);
    EXPECT_EQ(cBoyerMoore(p256.data(), 256).FindIn(data.data(), int(data.size())), -1);
    EXPECT_EQ(cBoyerMoore(p255.data(), 0).FindIn(data.data(), int(data.size())), -1);
    EXPECT_EQ(cBoyerMoore(nullptr, 3).FindIn(data.data(), int(data.size())), -1);
    EXPECT_EQ(cBoyerMoore("zz", 2).FindIn(data.data(), 1), -1);
    EXPECT_EQ(cBoyerMoore("zz", 2).FindIn(nullptr, 10), -1);
    // Binary patterns with zero bytes and high bytes.
    const std::string binary("\x00\xff\x00", 3);
    const std::string hay = std::string("\xff\x00\xff\xff\x00\xff\x00", 7);
    EXPECT_EQ(cBoyerMoore(binary.data(), 3).FindIn(hay.data(), int(hay.size())), 4);
}

// Connected server and client ends on loopback.
struct SocketPair {
    std::unique_ptr<zSocket> listener{zSocket::Factory()};
    std::unique_ptr<zSocket> server;
    std::unique_ptr<httptest::Client> client;

    SocketPair() {
        unsigned short port = 0;
        EXPECT_EQ(listener->Create(0), 0);
        EXPECT_EQ(listener->Bind(0), 0);
        EXPECT_EQ(listener->Listen(3), 0);
        EXPECT_EQ(listener->GetLocalPort(&port), 0);
        client = std::make_unique<httptest::Client>(port);
        bool ready = false;
        EXPECT_EQ(listener->SelectRead(httptest::kWaitMs, &ready), 0);
        zSocket* accepted = nullptr;
        EXPECT_EQ(listener->Accept(&accepted, 0), 0);
        server.reset(accepted);
    }
};

TEST(cMultipartReply, ServerBodyMatchesItsLengthAndParsesBack) {
    // Large enough that the socket's send window fills while the reply goes out.
    const std::vector<std::string> data = {"", BinaryBytes(3 << 20, 3), BinaryBytes(777, 4)};
    const std::string xml = "<methodResponse>\n\t<params/>\n</methodResponse>\n";
    zRecord multipart;
    cMultipartRecord parts(&multipart);
    parts.AddSection(0, "text/xml; charset=UTF-8");
    zList<cBuffer*> attachments;
    for (size_t i = 1; i < data.size(); ++i) {
        // The second size is misstated on purpose: the attachment's own size is sent.
        const int index = parts.AddSection(i == 2 ? 5 : int(data[i].size()), "application/octet-stream");
        parts.AddSectionHeader(index, "Content-ID", ("<a" + std::to_string(i) + ">").c_str());
        attachments.Append(new BytesBuffer(data[i]));
    }
    zBuffer xmlBuffer;
    xmlBuffer.SetAndCopyData(xml.data(), unsigned(xml.size()), 0);

    SocketPair pair;
    ASSERT_TRUE(pair.server && pair.client->Connected());
    std::thread sender(
        [&] { cHttpHandlerRPC::send_xop_response(pair.server.get(), xmlBuffer, multipart, attachments); });
    std::string head, body;
    const bool replied = pair.client->ReadReply(head, body);
    sender.join();
    ASSERT_TRUE(replied) << head;
    EXPECT_EQ(
        head.rfind(
            "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nServer: quor_httpd/0.1.0\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/related;boundary=IjgjUbgkkxij_5734ra124vuktu9d\r\n",
            0),
        0u)
        << head;
    EXPECT_EQ(pair.client->Available(), ""); // nothing beyond the Content-Length

    zRecord read;
    cMultipartReader reader(&read);
    ASSERT_EQ(
        reader.Parse_BodyOnly(body.data(), int(body.size()), kBoundary.data(), int(kBoundary.size()), 0), 0);
    ASSERT_EQ(read.ChildCount(), 3);
    EXPECT_EQ(SectionData(reader, read, 0, body), xml);
    EXPECT_EQ(SectionData(reader, read, 1, body), data[1]);
    EXPECT_EQ(SectionData(reader, read, 2, body), data[2]);
    while (!attachments.IsEmpty())
        attachments.RemoveFirst()->Release();
}

} // namespace
