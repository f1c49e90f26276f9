#pragma once

#include "CBase64Encoder.h"
#include "CStream.h"

namespace Orvelle::Kiv {

class CByteArray;
class CString;

// A read-only stream of the bytes that a Base64 text stands for. White space
// is skipped; the first "=" ends the data; a character outside the alphabet
// counts as its first character. It never fails.
class CBase64Decoder : public CStream {
public:
    // The text is held (a null text decodes to nothing); the alphabet (null:
    // the standard one) is read at construction.
    CBase64Decoder(CString* text, const char* alphabet = CBase64Encoder::Standard);
    ~CBase64Decoder() override;

    // The bytes of text in a new array (one reference, the caller's) through
    // out; answers the read's result. RESULT_ARGUMENT_NULL for a null text or out.
    static int Decode(CString* text, CByteArray** out, const char* alphabet = CBase64Encoder::Standard);
    // The bytes, or null when they cannot be had.
    static CByteArray* Decode(CString* text, const char* alphabet = CBase64Encoder::Standard);

    // Rewinds to the start of the text and takes the alphabet anew.
    void Initialize(const char* alphabet);
    // The number of bytes the text decodes to.
    int GetDecodedLength() const { return decodedLength; }

    bool CanRead() override { return true; }
    bool CanSeek() override { return false; }
    bool CanWrite() override { return false; }
    // The bytes delivered so far.
    int64_t GetPosition() override { return position; }

    // The next byte, or -1 at the end.
    int ReadByte() override;
    // Up to count bytes; the number delivered, never negative.
    int Read(unsigned char* data, int count) override;
    using CStream::Read;
    int Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition = nullptr) override;
    int Write(const unsigned char* data, int count) override;
    int Write(CByteArray* array) override;

private:
    int table[256];
    CString* text;
    const char* chars;
    int textLength = 0;
    int cursor = 0;
    int symbolCount = 0;
    int decodedLength = 0;
    int carry = 0;
    int position = 0;
};

} // namespace Orvelle::Kiv
