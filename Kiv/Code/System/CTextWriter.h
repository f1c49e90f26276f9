#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CEncoding;
class CString;

// Text written somewhere, each line ended by "\r\n". Narrow text is UTF-8
// bytes; wide text goes through the writer's encoding.
class CTextWriter : public CObject {
public:
    CTextWriter();
    ~CTextWriter() override;

    // The encoding with a reference for the caller.
    virtual CEncoding* GetEncoding() = 0;
    virtual int Write(char c) = 0;
    virtual int Write(const char* text) = 0;
    virtual int WriteWithFormat(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual int WriteLine(const char* text) = 0;
    virtual int WriteLineWithFormat(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual int Write(wchar_t c) = 0;
    virtual int Write(const wchar_t* text) = 0;
    virtual int WriteWithFormat(const wchar_t* format, ...) = 0;
    virtual int WriteLine(const wchar_t* text) = 0;
    virtual int WriteLineWithFormat(const wchar_t* format, ...) = 0;
    virtual int Write(CString* text) = 0;
    virtual int WriteLine(CString* text) = 0;
    virtual int Flush() = 0;
    virtual int Close() = 0;

protected:
    // "\r\n".
    CString* lineEnd;
};

} // namespace Orvelle::Kiv
