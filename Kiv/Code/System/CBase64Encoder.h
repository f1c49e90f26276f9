#pragma once

#include "CStream.h"

namespace Orvelle::Kiv {

class CByteArray;
class CString;

// A write-only stream that turns the bytes written to it into Base64 text,
// optionally broken into lines of 76 characters each ended by "\n".
class CBase64Encoder : public CStream {
public:
    // The standard alphabet (64 characters and a terminating zero).
    static const char Standard[65];

    // Room for inputLength bytes; the alphabet (null: Standard) is not copied
    // and must outlive the encoder.
    CBase64Encoder(int inputLength, bool lineBreaks, const char* alphabet = Standard);
    ~CBase64Encoder() override;

    // The whole text of data (not null), or null when it cannot be encoded.
    static CString* Encode(CByteArray* data, bool lineBreaks, const char* alphabet = Standard);

    bool CanRead() override { return false; }
    bool CanSeek() override { return false; }
    bool CanWrite() override { return true; }
    // The bytes taken so far.
    int64_t GetPosition() override { return inputCount; }

    int Read(unsigned char* data, int count) override;
    int Read(CByteArray* array) override;
    int ReadByte() override;
    int Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition = nullptr) override;

    // 0, or RESULT_END_OF_STREAM once the declared length has been taken.
    int WriteByte(unsigned char value) override;
    // Each byte in turn; the first failure ends it. 0 on success, not the count.
    int Write(const unsigned char* data, int count) override;
    using CStream::Write;

    // Pads the last group and ends the text; the text's length in characters.
    // Only the first call does anything.
    int Close() override;
    // The text so far (complete after Close), one reference for the caller.
    CString* GetEncoded() const;

private:
    void Emit(char c) { output[outputLength++] = c; }

    const char* alphabet;
    int inputLength;
    const char* separator;
    char* output = nullptr;
    int outputLength = 0;
    int inputCount = 0;
    int carry = 0;
    bool closed = false;
};

} // namespace Orvelle::Kiv
