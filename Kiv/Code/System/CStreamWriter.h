#pragma once

#include "CTextWriter.h"

#include <cstdarg>

namespace Orvelle::Kiv {

class CStream;

// UTF-8 text onto a stream. Every write answers the stream's Write result
// (a byte count or a negative code); RESULT_IO_ERROR once the writer is
// closed, RESULT_ARGUMENT_NULL for null text.
class CStreamWriter : public CTextWriter {
public:
    explicit CStreamWriter(CStream* stream);
    // Leaves the stream open.
    ~CStreamWriter() override;

    CEncoding* GetEncoding() override;
    // Narrow text is written as its bytes.
    int Write(char c) override;
    int Write(const char* text) override;
    int WriteWithFormat(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // The text and the line end in one write.
    int WriteLine(const char* text) override;
    int WriteLineWithFormat(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // Wide text is converted by the encoding.
    int Write(wchar_t c) override;
    int Write(const wchar_t* text) override;
    int WriteWithFormat(const wchar_t* format, ...) override;
    int WriteLine(const wchar_t* text) override;
    int WriteLineWithFormat(const wchar_t* format, ...) override;
    int Write(CString* text) override;
    int WriteLine(CString* text) override;
    // 0 once closed.
    int Flush() override;
    // Closes the stream and lets it go.
    int Close() override;

private:
    int WriteBytes(const char* bytes, int count);
    int WriteWide(const wchar_t* text);
    int FormatWide(const wchar_t* format, va_list arguments, bool line);

    CStream* stream;
    CEncoding* encoding;
};

} // namespace Orvelle::Kiv
