#include "CByteArray.h"
#include "CEncoding.h"
#include "CMemoryStream.h"
#include "CStreamReader.h"
#include "CString.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

RObject<CMemoryStream> StreamOf(const std::string& bytes) {
    RObject<CByteArray> array =
        new CByteArray(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    return new CMemoryStream(array.ObjectPointer());
}

std::wstring Wide(CString* text) {
    return text != nullptr ? std::wstring(text->GetWChars()) : L"(null)";
}

std::string Bytes(CByteArray* array) {
    return array == nullptr ? "(null)"
           : array->length == 0
               ? std::string()
               : std::string(reinterpret_cast<const char*>(array->GetData()), size_t(array->length));
}

TEST(CEncodingTest, Utf8BothWays) {
    const struct {
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"abc", L"abc"},
        {"\xC3\xA9", L"\u00E9"},
        {"\xE2\x82\xAC\xF0\x9F\x8E\xA5", L"\u20AC\U0001F3A5"},
        // No byte-order mark is recognised: it stays a character.
        {"\xEF\xBB\xBFx", L"\uFEFFx"},
        {"", L""},
    };
    for (const auto& c : cases) {
        RObject<CString> text = CEncoding::UTF8->GetString(
            reinterpret_cast<const unsigned char*>(c.bytes.data()), int(c.bytes.size()));
        EXPECT_EQ(c.text, Wide(text)) << c.bytes;
        RObject<CByteArray> bytes = CEncoding::UTF8->GetBytes(c.text.c_str());
        EXPECT_EQ(c.bytes, Bytes(bytes)) << c.bytes;
        RObject<CByteArray> fromString = CEncoding::UTF8->GetBytes(text.ObjectPointer());
        EXPECT_EQ(c.bytes, Bytes(fromString)) << c.bytes;
    }
}

TEST(CEncodingTest, ZeroBytesEndTheTextAndBadBytesAreReplaced) {
    const unsigned char withZero[3] = {0x61, 0x00, 0x62};
    RObject<CString> a = CEncoding::UTF8->GetString(withZero, 3);
    EXPECT_EQ(L"a", Wide(a));
    RObject<CByteArray> array = new CByteArray(withZero, 3);
    RObject<CString> fromArray = CEncoding::UTF8->GetString(array.ObjectPointer());
    EXPECT_EQ(L"a", Wide(fromArray));

    const unsigned char bad[4] = {'x', 0xFF, 0xC3, 'y'};
    RObject<CString> replaced = CEncoding::UTF8->GetString(bad, 4);
    EXPECT_EQ(L"x\uFFFD\uFFFDy", Wide(replaced));
    RObject<CString> cut = CEncoding::UTF8->GetString(bad, 3);
    EXPECT_EQ(L"x\uFFFD\uFFFD", Wide(cut));

    EXPECT_EQ(nullptr, CEncoding::UTF8->GetBytes(static_cast<CString*>(nullptr)));
    EXPECT_EQ(nullptr, CEncoding::UTF8->GetBytes(static_cast<const wchar_t*>(nullptr)));
    EXPECT_EQ(nullptr, CEncoding::UTF8->GetString(static_cast<CByteArray*>(nullptr)));
    RObject<CString> none = CEncoding::UTF8->GetString(nullptr, 5);
    EXPECT_EQ(L"", Wide(none));
}

TEST(CEncodingTest, TheCCharacterSetHoldsAsciiOnly) {
    RObject<CByteArray> bytes = CEncoding::ASCII->GetBytes(L"a\u00E9b");
    EXPECT_EQ("a?b", Bytes(bytes));
    const unsigned char utf8[4] = {'a', 0xC3, 0xA9, 'b'};
    RObject<CString> text = CEncoding::ASCII->GetString(utf8, 4);
    EXPECT_EQ(L"a\uFFFD\uFFFDb", Wide(text));

    RObject<CEncoding> named = new CEncoding("C.UTF-8");
    RObject<CByteArray> euro = named->GetBytes(L"\u20AC");
    EXPECT_EQ("\xE2\x82\xAC", Bytes(euro));
    RObject<CEncoding> unknown = new CEncoding("no-such-locale");
    RObject<CByteArray> plain = unknown->GetBytes(L"\u20ACz");
    EXPECT_EQ("?z", Bytes(plain));
}

TEST(CStreamReaderTest, LinesEndAtLineFeedsWithoutCarriageReturns) {
    RObject<CMemoryStream> stream = StreamOf(std::string("a\r\nb\r\r\n\n", 8));
    RObject<CStreamReader> reader = new CStreamReader(stream);
    const wchar_t* expected[] = {L"a", L"b", L""};
    for (const wchar_t* line : expected) {
        RObject<CString> got = reader->ReadLine();
        EXPECT_EQ(line, Wide(got));
    }
    EXPECT_EQ(nullptr, reader->ReadLine());

    const struct {
        std::string bytes;
        std::vector<std::wstring> lines;
    } cases[] = {
        {"last", {L"last"}},
        {"x\ry\n\xC3\xA9", {L"xy", L"\u00E9"}},
        {"\r", {}},
        {"\r\r\nz", {L"", L"z"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        RObject<CMemoryStream> s = StreamOf(c.bytes);
        RObject<CStreamReader> r = new CStreamReader(s);
        for (const std::wstring& line : c.lines) {
            RObject<CString> got = r->ReadLine();
            EXPECT_EQ(line, Wide(got)) << c.bytes;
        }
        EXPECT_EQ(nullptr, r->ReadLine()) << c.bytes;
    }
}

TEST(CStreamReaderTest, LongLinesAreCutIntoSeveral) {
    RObject<CMemoryStream> stream = StreamOf(std::string(20000, 'q') + "\nnext");
    RObject<CStreamReader> reader = new CStreamReader(stream);
    RObject<CString> first = reader->ReadLine();
    RObject<CString> second = reader->ReadLine();
    RObject<CString> third = reader->ReadLine();
    ASSERT_NE(nullptr, first.ObjectPointer());
    ASSERT_NE(nullptr, second.ObjectPointer());
    EXPECT_EQ(16383, first->GetLength());
    EXPECT_EQ(3617, second->GetLength());
    EXPECT_EQ(L"next", Wide(third));
}

TEST(CStreamReaderTest, ReadTakesWhatThereIs) {
    RObject<CMemoryStream> stream = StreamOf("w\xC3\xA9x");
    RObject<CStreamReader> reader = new CStreamReader(stream);
    RObject<CString> all = reader->Read(10);
    EXPECT_EQ(L"w\u00E9x", Wide(all));
    RObject<CString> none = reader->Read(10);
    EXPECT_EQ(L"", Wide(none));
    EXPECT_EQ(nullptr, reader->Read(-1));

    RObject<CMemoryStream> again = StreamOf("abcdef");
    RObject<CStreamReader> partial = new CStreamReader(again);
    RObject<CString> two = partial->Read(2);
    RObject<CString> rest = partial->ReadLine();
    EXPECT_EQ(L"ab", Wide(two));
    EXPECT_EQ(L"cdef", Wide(rest));

    EXPECT_EQ(0, partial->Close());
    EXPECT_EQ(nullptr, partial->ReadLine());
    EXPECT_EQ(nullptr, partial->Read(1));
    EXPECT_EQ(0, partial->Close());
    // The stream lives on with its owner.
    EXPECT_EQ(6, again->GetLength());

    // A stream without storage fails its reads.
    RObject<CMemoryStream> empty = new CMemoryStream(static_cast<CByteArray*>(nullptr));
    RObject<CStreamReader> failing = new CStreamReader(empty);
    EXPECT_EQ(nullptr, failing->Read(3));
    EXPECT_EQ(nullptr, failing->ReadLine());
}

// The bytes of a string through the stream's byte reads only, as any stream
// that is no memory stream gives them.
class ByteStream : public CStream {
public:
    explicit ByteStream(std::string text) : CStream(0), bytes(std::move(text)) {}
    int Read(unsigned char* data, int count) override {
        int n = 0;
        while (n < count && at < bytes.size())
            data[n++] = static_cast<unsigned char>(bytes[at++]);
        return n;
    }
    int ReadByte() override { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : -1; }
    int Write(const unsigned char*, int) override { return RESULT_NOT_IMPLEMENTED; }

private:
    std::string bytes;
    size_t at = 0;
};

TEST(CStreamReaderTest, MemoryStreamsGiveTheLinesOfAnyOtherStream) {
    const std::string limit(16383, 'l');
    const std::string cases[] = {
        "a\nb\n\nc",
        "one\r\ntwo\rthree\n\r\n",
        "\n\n\n",
        "\xC3\xA9t\xC3\xA9\n\xFF\xC3 x\n",
        limit,
        limit + "\n",
        limit + "\nz",
        limit.substr(1) + "\n" + limit.substr(1),
        limit + "m\n",
        limit.substr(2) + "\r\nw",
        std::string("zero\0byte\nafter", 15),
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        RObject<CMemoryStream> memory = StreamOf(bytes);
        RObject<ByteStream> other = new ByteStream(bytes);
        RObject<CStreamReader> fast = new CStreamReader(memory);
        RObject<CStreamReader> slow = new CStreamReader(other);
        for (;;) {
            RObject<CString> a = fast->ReadLine();
            RObject<CString> b = slow->ReadLine();
            ASSERT_EQ(a == nullptr, b == nullptr);
            if (a == nullptr) break;
            EXPECT_STREQ(a->GetChars(), b->GetChars());
            EXPECT_EQ(Wide(a), Wide(b));
        }
        // Both stop at the same byte.
        EXPECT_EQ(memory->GetPosition(), static_cast<int64_t>(bytes.size()));
    }
}

} // namespace
