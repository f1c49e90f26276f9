#include "CByteArray.h"
#include "CEncoding.h"
#include "CMemoryStream.h"
#include "CStreamWriter.h"
#include "CString.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Orvelle::Kiv;

namespace {

std::string Written(CMemoryStream* stream) {
    return std::string(reinterpret_cast<const char*>(stream->GetData()), size_t(stream->GetLength()));
}

TEST(CStreamWriterTest, NarrowAndWideForms) {
    const struct {
        const char* name;
        std::function<int(CStreamWriter*)> write;
        std::string bytes;
    } cases[] = {
        {"char", [](CStreamWriter* w) { return w->Write('x'); }, "x"},
        {"text", [](CStreamWriter* w) { return w->Write("a\xC3\xA9"); }, "a\xC3\xA9"},
        {"line", [](CStreamWriter* w) { return w->WriteLine("abc"); }, "abc\r\n"},
        {"format", [](CStreamWriter* w) { return w->WriteWithFormat("%d-%s", 42, "z"); }, "42-z"},
        {"line format", [](CStreamWriter* w) { return w->WriteLineWithFormat("%03d", 7); }, "007\r\n"},
        {"wide char", [](CStreamWriter* w) { return w->Write(L'\u00E9'); }, "\xC3\xA9"},
        {"wide text", [](CStreamWriter* w) { return w->Write(L"\u20ACx"); },
         "\xE2\x82\xAC"
         "x"},
        {"wide line", [](CStreamWriter* w) { return w->WriteLine(L"\u00E9"); }, "\xC3\xA9\r\n"},
        {"wide format", [](CStreamWriter* w) { return w->WriteWithFormat(L"%ls=%d", L"\u00E9", 3); },
         "\xC3\xA9=3"},
        {"wide line format", [](CStreamWriter* w) { return w->WriteLineWithFormat(L"<%c>", L'q'); },
         "<q>\r\n"},
        {"string",
         [](CStreamWriter* w) {
             RObject<CString> s = new CString(L"\u00E9t\u00E9");
             return w->Write(s.ObjectPointer());
         },
         "\xC3\xA9t\xC3\xA9"},
        {"string line",
         [](CStreamWriter* w) {
             RObject<CString> s = new CString("ok");
             return w->WriteLine(s.ObjectPointer());
         },
         "ok\r\n"},
        {"empty wide", [](CStreamWriter* w) { return w->Write(L""); }, ""},
    };
    for (const auto& c : cases) {
        RObject<CMemoryStream> stream = new CMemoryStream();
        RObject<CStreamWriter> writer = new CStreamWriter(stream);
        EXPECT_EQ(int(c.bytes.size()), c.write(writer)) << c.name;
        EXPECT_EQ(c.bytes, Written(stream)) << c.name;
    }
}

TEST(CStreamWriterTest, LongFormattedTextIsWhole) {
    const std::wstring wide(5000, L'\u00E9');
    const std::string narrow(5000, 'n');
    RObject<CMemoryStream> stream = new CMemoryStream();
    RObject<CStreamWriter> writer = new CStreamWriter(stream);
    EXPECT_EQ(10002, writer->WriteLineWithFormat(L"%ls", wide.c_str()));
    EXPECT_EQ(5001, writer->WriteWithFormat("%s!", narrow.c_str()));
    std::string expected;
    for (int i = 0; i < 5000; ++i)
        expected += "\xC3\xA9";
    EXPECT_EQ(expected + "\r\n" + narrow + "!", Written(stream));
}

TEST(CStreamWriterTest, NullTextAndClosedWriters) {
    RObject<CMemoryStream> stream = new CMemoryStream();
    RObject<CStreamWriter> writer = new CStreamWriter(stream);
    EXPECT_EQ(RESULT_ARGUMENT_NULL, writer->Write(static_cast<CString*>(nullptr)));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, writer->WriteLine(static_cast<CString*>(nullptr)));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, writer->Write(static_cast<const char*>(nullptr)));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, writer->WriteLine(static_cast<const wchar_t*>(nullptr)));
    EXPECT_EQ(0, writer->Flush());
    RObject<CEncoding> encoding = writer->GetEncoding();
    EXPECT_EQ(CEncoding::UTF8, encoding.ObjectPointer());

    EXPECT_EQ(0, writer->Close());
    RObject<CString> text = new CString("x");
    const std::function<int()> writes[] = {
        [&] { return writer->Write('x'); },
        [&] { return writer->Write("x"); },
        [&] { return writer->WriteWithFormat("%d", 1); },
        [&] { return writer->WriteLine("x"); },
        [&] { return writer->WriteLineWithFormat("%d", 1); },
        [&] { return writer->Write(L'x'); },
        [&] { return writer->Write(L"x"); },
        [&] { return writer->WriteWithFormat(L"%d", 1); },
        [&] { return writer->WriteLine(L"x"); },
        [&] { return writer->WriteLineWithFormat(L"%d", 1); },
        [&] { return writer->Write(text.ObjectPointer()); },
        [&] { return writer->WriteLine(text.ObjectPointer()); },
    };
    for (const auto& write : writes)
        EXPECT_EQ(RESULT_IO_ERROR, write());
    EXPECT_EQ(0, writer->Flush());
    EXPECT_EQ(0, writer->Close());
    EXPECT_EQ("", Written(stream));
}

TEST(CStreamWriterTest, StreamErrorsPassThrough) {
    RObject<CMemoryStream> stream = new CMemoryStream(4);
    RObject<CStreamWriter> writer = new CStreamWriter(stream);
    EXPECT_EQ(3, writer->Write("abc"));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, writer->WriteLine("d"));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, writer->Write(L"\u00E9"));
    EXPECT_EQ(1, writer->Write(L'z'));
    EXPECT_EQ("abcz", Written(stream));
}

} // namespace
