#include "Media/Y4m/CY4mParameter.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CString.h"
#include "Result.h"

#include <cstdio>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

// Hands every byte of a value to take; answers the separator behind it or a failed read.
template <typename Take> int Y4mReadValue(CBinaryReader* reader, Take take) {
    for (;;) {
        uint8_t byte = 0;
        const int result = reader->ReadByte(&byte);
        if (result < 0) return result;
        if (CY4mParameter::IsSeparator(byte)) return byte;
        take(byte);
    }
}

// Digits folded into a 32-bit value that wraps instead of overflowing; nothing
// checks that the bytes are digits.
int32_t Y4mFold(int32_t value, uint8_t byte) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) * 10u + static_cast<uint32_t>(byte - '0'));
}

int Y4mReadRatio(CBinaryReader* reader, Rational<int>& ratio) {
    Rational<int> read(0, 0);
    bool denominator = false;
    const int result = Y4mReadValue(reader, [&](uint8_t byte) {
        if (byte == ':')
            denominator = true;
        else if (denominator)
            read.denominator = Y4mFold(read.denominator, byte);
        else
            read.numerator = Y4mFold(read.numerator, byte);
    });
    if (result >= 0) ratio = read;
    return result;
}

// At most capacity - 1 bytes of text into a zeroed buffer. A value that fills
// them answers its last byte, which is no separator, so the header fails next.
int Y4mReadText(CBinaryReader* reader, char* buffer, int capacity) {
    memset(buffer, 0, static_cast<size_t>(capacity));
    for (int i = 0; i < capacity - 1; i++) {
        uint8_t byte = 0;
        const int result = reader->ReadByte(&byte);
        if (result < 0) return result;
        if (CY4mParameter::IsSeparator(byte)) return byte;
        buffer[i] = static_cast<char>(byte);
        if (i == capacity - 2) return byte;
    }
    return 0;
}

int Y4mWriteNumber(CBinaryWriter* writer, unsigned char tag, const char* format, long a, long b = 0) {
    char text[48];
    const int length = snprintf(text, sizeof text, format, tag, a, b);
    const int result = writer->WriteBytes(reinterpret_cast<const unsigned char*>(text), length);
    return result < 0 ? result : 0;
}

} // namespace

// --- base ---

CY4mParameter::CY4mParameter(unsigned char identifier) : identifier(identifier) {}

CY4mParameter::~CY4mParameter() = default;

int CY4mParameter::Skip(CBinaryReader* reader) {
    return Y4mReadValue(reader, [](uint8_t) {});
}

int CY4mParameter::WriteValue(CBinaryWriter* writer, const char* text) const {
    int result = writer->WriteByte(identifier);
    if (result >= 0 && text != nullptr)
        result =
            writer->WriteBytes(reinterpret_cast<const unsigned char*>(text), static_cast<int>(strlen(text)));
    return result < 0 ? result : 0;
}

// --- W, H ---

int CY4mFrameWidthParameter::Read(CBinaryReader* reader) {
    int32_t value = 0;
    const int result = Y4mReadValue(reader, [&](uint8_t byte) { value = Y4mFold(value, byte); });
    if (result >= 0) width = value;
    return result;
}

int CY4mFrameWidthParameter::Write(CBinaryWriter* writer) {
    return Y4mWriteNumber(writer, GetIdentifier(), "%c%ld", width);
}

int CY4mFrameHeightParameter::Read(CBinaryReader* reader) {
    int32_t value = 0;
    const int result = Y4mReadValue(reader, [&](uint8_t byte) { value = Y4mFold(value, byte); });
    if (result >= 0) height = value;
    return result;
}

int CY4mFrameHeightParameter::Write(CBinaryWriter* writer) {
    return Y4mWriteNumber(writer, GetIdentifier(), "%c%ld", height);
}

// --- F, A ---

int CY4mFrameRateParameter::Read(CBinaryReader* reader) {
    return Y4mReadRatio(reader, rate);
}

int CY4mFrameRateParameter::Write(CBinaryWriter* writer) {
    return Y4mWriteNumber(writer, GetIdentifier(), "%c%ld:%ld", rate.numerator, rate.denominator);
}

int CY4mPixelAspectRatioParameter::Read(CBinaryReader* reader) {
    return Y4mReadRatio(reader, ratio);
}

int CY4mPixelAspectRatioParameter::Write(CBinaryWriter* writer) {
    return Y4mWriteNumber(writer, GetIdentifier(), "%c%ld:%ld", ratio.numerator, ratio.denominator);
}

// --- C ---

namespace {

struct Y4mColorSpaceName {
    CY4mColorSpaceParameter::Y4mColorSpace space;
    const char* read;
    const char* written;
};

constexpr Y4mColorSpaceName kY4mColorSpaces[] = {
    {CY4mColorSpaceParameter::ColorSpace420Jpeg, "420jpeg", "C420jpeg"},
    {CY4mColorSpaceParameter::ColorSpace420PalDv, "420paldv", "C420paldv"},
    {CY4mColorSpaceParameter::ColorSpace422, "422", "C422"},
    {CY4mColorSpaceParameter::ColorSpace444, "444", "C444"},
    {CY4mColorSpaceParameter::ColorSpace411, "411", "C411"},
    {CY4mColorSpaceParameter::ColorSpace420, nullptr, "C420"},
};

} // namespace

int CY4mColorSpaceParameter::Read(CBinaryReader* reader) {
    char text[16];
    const int result = Y4mReadText(reader, text, sizeof text);
    if (result < 0) return result;
    space = ColorSpace420;
    for (const Y4mColorSpaceName& name : kY4mColorSpaces) {
        if (name.read != nullptr && strcmp(text, name.read) == 0) space = name.space;
    }
    return result;
}

int CY4mColorSpaceParameter::Write(CBinaryWriter* writer) {
    for (const Y4mColorSpaceName& name : kY4mColorSpaces) {
        if (name.space != space) continue;
        const int result = writer->WriteBytes(reinterpret_cast<const unsigned char*>(name.written),
                                              static_cast<int>(strlen(name.written)));
        return result < 0 ? result : 0;
    }
    return 0;
}

// --- I ---

int CY4mInterlacingModeParameter::Read(CBinaryReader* reader) {
    Y4mInterlacingMode value = Progressive;
    const int result = Y4mReadValue(reader, [&](uint8_t byte) {
        switch (byte) {
        case 'p':
        case 'P':
            value = Progressive;
            break;
        case 't':
        case 'T':
            value = TopFieldFirst;
            break;
        case 'b':
        case 'B':
            value = BottomFieldFirst;
            break;
        case 'm':
        case 'M':
            value = Mixed;
            break;
        default:
            break;
        }
    });
    if (result >= 0) mode = value;
    return result;
}

int CY4mInterlacingModeParameter::Write(CBinaryWriter* writer) {
    static constexpr const char* kLetters[] = {"p", "t", "b", "m"};
    const bool known = mode >= Progressive && mode <= Mixed;
    return WriteValue(writer, known ? kLetters[mode] : nullptr);
}

// --- X ---

CY4mCommentParameter::CY4mCommentParameter(CString* comment)
    : CY4mParameter('X'), comment(AddReference(comment)) {}

CY4mCommentParameter::~CY4mCommentParameter() {
    ReleaseReference(comment);
}

CString* CY4mCommentParameter::GetComment() const {
    return AddReference(comment);
}

int CY4mCommentParameter::Read(CBinaryReader* reader) {
    char text[1024];
    const int result = Y4mReadText(reader, text, sizeof text);
    if (result < 0) return result;
    ReleaseReference(comment);
    comment = new CString(text);
    return result;
}

int CY4mCommentParameter::Write(CBinaryWriter* writer) {
    return WriteValue(writer, comment != nullptr ? comment->GetChars() : nullptr);
}

} // namespace Orvelle::Kiv
