#include "CStreamWriter.h"

#include "CByteArray.h"
#include "CEncoding.h"
#include "CStream.h"
#include "CString.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace Orvelle::Kiv {

namespace {

// The longest formatted wide text, in characters: the C library cannot
// measure wide text beforehand, so the buffer grows up to this.
constexpr size_t kMaxWideFormat = size_t(1) << 20;

// Formats narrow text; false when the format fails or the text is too long for a write.
bool FormatNarrow(std::string& out, const char* format, va_list arguments) {
    va_list measure;
    va_copy(measure, arguments);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0 || length > INT_MAX - 3) return false;
    out.resize(static_cast<size_t>(length) + 1);
    vsnprintf(out.data(), out.size(), format, arguments);
    out.resize(static_cast<size_t>(length));
    return true;
}

} // namespace

CStreamWriter::CStreamWriter(CStream* stream)
    : stream(AddReference(stream)), encoding(AddReference(CEncoding::UTF8)) {}

CStreamWriter::~CStreamWriter() {
    ReleaseReference(stream);
    ReleaseReference(encoding);
}

CEncoding* CStreamWriter::GetEncoding() {
    return AddReference(encoding);
}

int CStreamWriter::WriteBytes(const char* bytes, int count) {
    if (stream == nullptr) return RESULT_IO_ERROR;
    return stream->Write(reinterpret_cast<const unsigned char*>(bytes), count);
}

int CStreamWriter::Write(char c) {
    return WriteBytes(&c, 1);
}

int CStreamWriter::Write(const char* text) {
    if (stream == nullptr) return RESULT_IO_ERROR;
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    const size_t length = strlen(text);
    if (length > INT_MAX) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return WriteBytes(text, static_cast<int>(length));
}

int CStreamWriter::WriteWithFormat(const char* format, ...) {
    if (stream == nullptr) return RESULT_IO_ERROR;
    if (format == nullptr) return RESULT_ARGUMENT_NULL;
    std::string text;
    va_list arguments;
    va_start(arguments, format);
    const bool formatted = FormatNarrow(text, format, arguments);
    va_end(arguments);
    if (!formatted) return -1;
    return WriteBytes(text.data(), static_cast<int>(text.size()));
}

int CStreamWriter::WriteLine(const char* text) {
    if (stream == nullptr) return RESULT_IO_ERROR;
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    const size_t length = strlen(text);
    if (length > INT_MAX - 2) return RESULT_ARGUMENT_OUT_OF_RANGE;
    std::string line(text, length);
    line += lineEnd->GetChars();
    return WriteBytes(line.data(), static_cast<int>(line.size()));
}

int CStreamWriter::WriteLineWithFormat(const char* format, ...) {
    if (stream == nullptr) return RESULT_IO_ERROR;
    if (format == nullptr) return RESULT_ARGUMENT_NULL;
    std::string text;
    va_list arguments;
    va_start(arguments, format);
    const bool formatted = FormatNarrow(text, format, arguments);
    va_end(arguments);
    if (!formatted) return -1;
    return WriteLine(text.c_str());
}

int CStreamWriter::WriteWide(const wchar_t* text) {
    if (stream == nullptr) return RESULT_IO_ERROR;
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> bytes = encoding->GetBytes(text);
    if (bytes == nullptr) return RESULT_NULL_POINTER;
    return stream->Write(bytes.ObjectPointer());
}

int CStreamWriter::Write(wchar_t c) {
    const wchar_t text[2] = {c, L'\0'};
    return WriteWide(text);
}

int CStreamWriter::Write(const wchar_t* text) {
    return WriteWide(text);
}

int CStreamWriter::FormatWide(const wchar_t* format, va_list arguments, bool line) {
    if (stream == nullptr) return RESULT_IO_ERROR;
    if (format == nullptr) return RESULT_ARGUMENT_NULL;
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list attempt;
        va_copy(attempt, arguments);
        const int length = vswprintf(buffer.data(), buffer.size(), format, attempt);
        va_end(attempt);
        if (length >= 0) break;
        // A failure is either a buffer too small or a bad format: only growth can tell.
        if (buffer.size() >= kMaxWideFormat) return length;
        buffer.resize(buffer.size() * 4);
    }
    return line ? WriteLine(buffer.data()) : WriteWide(buffer.data());
}

int CStreamWriter::WriteWithFormat(const wchar_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = FormatWide(format, arguments, false);
    va_end(arguments);
    return result;
}

int CStreamWriter::WriteLine(const wchar_t* text) {
    if (stream == nullptr) return RESULT_IO_ERROR;
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    std::wstring line(text);
    line += lineEnd->GetWChars();
    return WriteWide(line.c_str());
}

int CStreamWriter::WriteLineWithFormat(const wchar_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = FormatWide(format, arguments, true);
    va_end(arguments);
    return result;
}

int CStreamWriter::Write(CString* text) {
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    return Write(text->GetWChars());
}

int CStreamWriter::WriteLine(CString* text) {
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    return WriteLine(text->GetWChars());
}

int CStreamWriter::Flush() {
    return stream != nullptr ? stream->Flush() : 0;
}

int CStreamWriter::Close() {
    if (stream == nullptr) return 0;
    const int result = stream->Close();
    ReleaseReference(stream);
    stream = nullptr;
    return result;
}

} // namespace Orvelle::Kiv
