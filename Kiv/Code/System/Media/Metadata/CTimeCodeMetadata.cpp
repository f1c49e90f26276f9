#include "Media/Metadata/CTimeCodeMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "Media/CTimeCode.h"
#include "Media/Metadata/CMetadataDeformatter.h"
#include "Result.h"

namespace Orvelle::Kiv {

CTimeCodeMetadata::CTimeCodeMetadata(uint32_t typeId) : COrderedMetadataElement(typeId) {}

void CTimeCodeMetadata::GetTimeCode(uint8_t& hours, uint8_t& minutes, uint8_t& seconds,
                                    uint8_t& frames) const {
    frames = time[0];
    seconds = time[1];
    minutes = time[2];
    hours = time[3];
}

int CTimeCodeMetadata::SetTimeCode(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames) {
    time[0] = frames;
    time[1] = seconds;
    time[2] = minutes;
    time[3] = hours;
    return RESULT_OK;
}

CTimeCode CTimeCodeMetadata::GetTimeCode(int64_t timeScale, int64_t frameDuration, int modulus) const {
    CTimeCode value(timeScale, frameDuration, modulus, (time[0] & 0x40) != 0);
    uint8_t framesBcd = time[0] & 0x3F;
    if (modulus >= 40) {
        const int pair = CTimeCode::DecimalToBinary(framesBcd);
        framesBcd = CTimeCode::BinaryToDecimal(static_cast<uint8_t>(pair * 2 + (time[1] >> 7)));
    }
    const unsigned char bcd[4] = {static_cast<unsigned char>(time[3] & 0x3F),
                                  static_cast<unsigned char>(time[2] & 0x7F),
                                  static_cast<unsigned char>(time[1] & 0x7F), framesBcd};
    value.FromDecimal(bcd);
    return value;
}

int CTimeCodeMetadata::SetTimeCode(const CTimeCode& source) {
    CTimeCode value = source;
    CTimeCode::TimeCodeTime bcd{};
    value.ToDecimal(&bcd);
    uint8_t framesByte = bcd.frames;
    uint8_t secondsByte = bcd.seconds;
    if (value.GetModulus() >= 40) {
        const uint8_t binary = value.GetFrames();
        framesByte = CTimeCode::BinaryToDecimal(static_cast<uint8_t>(binary / 2));
        secondsByte = static_cast<uint8_t>(secondsByte | ((binary & 1) << 7));
    }
    if (value.IsDropFrame()) framesByte = static_cast<uint8_t>(framesByte | 0x40);
    time[0] = framesByte;
    time[1] = secondsByte;
    time[2] = bcd.minutes;
    time[3] = bcd.hours;
    return RESULT_OK;
}

int CTimeCodeMetadata::AddDeformatterActions(CMetadataDeformatter* deformatter) {
    if (deformatter == nullptr) return RESULT_ARGUMENT_NULL;
    static const uint32_t actions[][2] = {
        {FourCharCode("ltc "), FourCharCode("movt")}, {FourCharCode("ltc "), FourCharCode("dift")},
        {FourCharCode("ltc "), FourCharCode("mxft")}, {FourCharCode("vtc1"), FourCharCode("mxfs")},
        {FourCharCode("ltc "), FourCharCode("gxft")}, {FourCharCode("ltc "), FourCharCode("lxft")},
        {FourCharCode("vtc1"), FourCharCode("pic ")}, {FourCharCode("vtc1"), FourCharCode("MDPM")},
        {FourCharCode("ltc "), FourCharCode("esi ")},
    };
    for (const auto& action : actions) {
        const int result = deformatter->AddAction(action[0], action[1]);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

void CTimeCodeMetadata::GetUserGroupData(uint8_t (&groups)[4]) const {
    for (int k = 0; k < 4; ++k)
        groups[k] = user[k];
}

int CTimeCodeMetadata::SetUserGroupData(const uint8_t (&groups)[4]) {
    for (int k = 0; k < 4; ++k)
        user[k] = groups[k];
    return RESULT_OK;
}

int CTimeCodeMetadata::Read(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    // Byte by byte, so a short body keeps what was read.
    uint8_t* fields[9] = {&vitcLine, &time[0], &time[1], &time[2], &time[3],
                          &user[0],  &user[1], &user[2], &user[3]};
    for (uint8_t* field : fields) {
        const int result = reader->ReadByte(field);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CTimeCodeMetadata::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const uint8_t body[9] = {vitcLine, time[0], time[1], time[2], time[3],
                             user[0],  user[1], user[2], user[3]};
    const int result = writer->WriteBytes(body, 9);
    return result < 0 ? result : RESULT_OK;
}

int CTimeCodeMetadata::ReadSmpte12M(CByteArray* codeword) {
    if (codeword == nullptr) return RESULT_ARGUMENT_NULL;
    if (codeword->length < 8) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const unsigned char* b = codeword->GetData();
    for (int k = 0; k < 4; ++k) {
        time[k] = static_cast<uint8_t>((b[2 * k] & 0x0F) | (b[2 * k + 1] << 4));
        user[k] = static_cast<uint8_t>((b[2 * k] >> 4) | (b[2 * k + 1] & 0xF0));
    }
    return RESULT_OK;
}

void CTimeCodeMetadata::EncodeSmpte12M(uint8_t (&b)[8]) const {
    for (int k = 0; k < 4; ++k) {
        b[2 * k] = static_cast<uint8_t>((time[k] & 0x0F) | (user[k] << 4));
        b[2 * k + 1] = static_cast<uint8_t>((time[k] >> 4) | (user[k] & 0xF0));
    }
}

int CTimeCodeMetadata::WriteSmpte12M(CByteArray*& out) const {
    uint8_t codeword[8];
    EncodeSmpte12M(codeword);
    out = new CByteArray(codeword, 8);
    return RESULT_OK;
}

int CTimeCodeMetadata::WriteSmpte12M(CBinaryWriter* writer) const {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    uint8_t codeword[8];
    EncodeSmpte12M(codeword);
    const int result = writer->WriteBytes(codeword, 8);
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
