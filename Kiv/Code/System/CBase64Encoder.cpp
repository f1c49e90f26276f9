#include "CBase64Encoder.h"

#include "CByteArray.h"
#include "CString.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Orvelle::Kiv {

namespace {

// Input bytes per line of 76 characters.
constexpr int kBytesPerLine = 57;
// The most input whose text, with line breaks, still has an int length.
constexpr int kMaxInput = 1500000000;

} // namespace

const char CBase64Encoder::Standard[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

CBase64Encoder::CBase64Encoder(int inputLength, bool lineBreaks, const char* alphabet)
    : CStream(0), alphabet(alphabet != nullptr ? alphabet : Standard),
      inputLength(std::clamp(inputLength, 0, kMaxInput)), separator(lineBreaks ? "\n" : "") {
    // Every group, its separators, the pad characters and the terminating zero.
    const size_t size = (size_t(this->inputLength) / kBytesPerLine + 1) * strlen(separator) +
                        size_t(this->inputLength) / 3 * 4 + 5;
    output = new (std::nothrow) char[size];
    if (output != nullptr) output[0] = '\0';
}

CBase64Encoder::~CBase64Encoder() {
    delete[] output;
}

CString* CBase64Encoder::Encode(CByteArray* data, bool lineBreaks, const char* alphabet) {
    if (data == nullptr) return nullptr;
    RObject<CBase64Encoder> encoder = new CBase64Encoder(data->length, lineBreaks, alphabet);
    if (encoder->Write(data) < 0) return nullptr;
    encoder->Close();
    return encoder->GetEncoded();
}

int CBase64Encoder::Read(unsigned char*, int) {
    return RESULT_NOT_IMPLEMENTED;
}
int CBase64Encoder::Read(CByteArray*) {
    return RESULT_NOT_IMPLEMENTED;
}
int CBase64Encoder::ReadByte() {
    return RESULT_NOT_IMPLEMENTED;
}
int CBase64Encoder::Seek(int64_t, SeekOrigin, int64_t*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CBase64Encoder::WriteByte(unsigned char b) {
    if (output == nullptr) return RESULT_OUT_OF_MEMORY;
    if (inputCount >= inputLength || closed) return RESULT_END_OF_STREAM;
    switch (inputCount % 3) {
    case 0:
        Emit(alphabet[b >> 2]);
        carry = b & 3;
        break;
    case 1:
        Emit(alphabet[(carry << 4) | (b >> 4)]);
        carry = b & 15;
        break;
    default:
        Emit(alphabet[(carry << 2) | (b >> 6)]);
        Emit(alphabet[b & 63]);
        break;
    }
    ++inputCount;
    if (inputCount % kBytesPerLine == 0) {
        for (const char* s = separator; *s != '\0'; ++s)
            Emit(*s);
    }
    return RESULT_OK;
}

int CBase64Encoder::Write(const unsigned char* data, int count) {
    if (count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (data == nullptr && count > 0) return RESULT_ARGUMENT_NULL;
    for (int i = 0; i < count; ++i) {
        const int result = WriteByte(data[i]);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CBase64Encoder::Close() {
    if (output == nullptr) return RESULT_OUT_OF_MEMORY;
    if (closed) return outputLength;
    closed = true;
    switch (inputCount % 3) {
    case 1:
        Emit(alphabet[(carry << 4) & 48]);
        Emit('=');
        Emit('=');
        break;
    case 2:
        Emit(alphabet[(carry << 2) & 60]);
        Emit('=');
        break;
    default:
        break;
    }
    output[outputLength] = '\0';
    return outputLength;
}

CString* CBase64Encoder::GetEncoded() const {
    return new CString(output != nullptr ? output : "", outputLength);
}

} // namespace Orvelle::Kiv
