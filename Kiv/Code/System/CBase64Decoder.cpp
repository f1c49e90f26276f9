#include "CBase64Decoder.h"

#include "CByteArray.h"
#include "CString.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

bool IsWhite(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

CBase64Decoder::CBase64Decoder(CString* text, const char* alphabet)
    : CStream(0), text(AddReference(text)), chars(text != nullptr ? text->GetChars() : "") {
    textLength = static_cast<int>(strlen(chars));
    Initialize(alphabet);
}

CBase64Decoder::~CBase64Decoder() {
    ReleaseReference(text);
}

void CBase64Decoder::Initialize(const char* alphabet) {
    if (alphabet == nullptr) alphabet = CBase64Encoder::Standard;
    cursor = 0;
    symbolCount = 0;
    position = 0;
    carry = 0;
    // Every byte value has an entry, so no character reads outside the table.
    for (int& entry : table)
        entry = 0;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i;
    int symbols = 0;
    for (int i = 0; i < textLength && chars[i] != '='; ++i) {
        if (!IsWhite(chars[i])) ++symbols;
    }
    decodedLength = symbols / 4 * 3 + (symbols % 4 == 3 ? 2 : symbols % 4 == 2 ? 1 : 0);
}

int CBase64Decoder::ReadByte() {
    for (;;) {
        while (cursor < textLength && IsWhite(chars[cursor]))
            ++cursor;
        if (cursor >= textLength) return -1;
        const char c = chars[cursor++];
        const int k = symbolCount++;
        if (c == '=') return -1;
        const int v = table[static_cast<unsigned char>(c)];
        int byte = 0;
        switch (k % 4) {
        case 0:
            // A group's first symbol gives no byte of its own.
            carry = v & 63;
            continue;
        case 1:
            byte = ((carry << 2) | (v >> 4)) & 255;
            carry = v & 15;
            break;
        case 2:
            byte = ((carry << 4) | (v >> 2)) & 255;
            carry = v & 3;
            break;
        default:
            byte = ((carry << 6) | v) & 255;
            break;
        }
        ++position;
        return byte;
    }
}

int CBase64Decoder::Read(unsigned char* data, int count) {
    if (data == nullptr) return 0;
    int delivered = 0;
    while (delivered < count) {
        const int byte = ReadByte();
        if (byte < 0) break;
        data[delivered++] = static_cast<unsigned char>(byte);
    }
    return delivered;
}

int CBase64Decoder::Seek(int64_t, SeekOrigin, int64_t*) {
    return RESULT_NOT_IMPLEMENTED;
}
int CBase64Decoder::Write(const unsigned char*, int) {
    return RESULT_NOT_IMPLEMENTED;
}
int CBase64Decoder::Write(CByteArray*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CBase64Decoder::Decode(CString* text, CByteArray** out, const char* alphabet) {
    if (text == nullptr || out == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CBase64Decoder> decoder = new CBase64Decoder(text, alphabet);
    CByteArray* array = new CByteArray(decoder->GetDecodedLength());
    *out = array;
    return decoder->Read(array);
}

CByteArray* CBase64Decoder::Decode(CString* text, const char* alphabet) {
    CByteArray* array = nullptr;
    if (Decode(text, &array, alphabet) < 0) {
        ReleaseReference(array);
        return nullptr;
    }
    return array;
}

} // namespace Orvelle::Kiv
