#include "Media/Mpeg2/Mpeg2ProgramDescriptor.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CList.h"
#include "Console.h"
#include "Media/CMediaProperties.h"
#include "Result.h"

#include <algorithm>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

int ReadLength(CBinaryReader* reader, uint8_t& length) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = reader->ReadByte(&length);
    return result < 0 ? result : RESULT_OK;
}

int ReadBody(CBinaryReader* reader, unsigned char* body, int count) {
    if (count <= 0) return RESULT_OK;
    const int result = reader->ReadBytes(body, count);
    return result < 0 ? result : RESULT_OK;
}

int Skip(CBinaryReader* reader, int count) {
    unsigned char scratch[255];
    return ReadBody(reader, scratch, count);
}

int WriteBody(CBinaryWriter* writer, const unsigned char* body, int count) {
    if (count <= 0) return RESULT_OK;
    const int result = writer->WriteBytes(body, count);
    return result < 0 ? result : RESULT_OK;
}

} // namespace

CMpeg2ProgramDescriptor::CMpeg2ProgramDescriptor(uint32_t type) : CObject(type) {}

CMpeg2ProgramDescriptor::~CMpeg2ProgramDescriptor() = default;

int CMpeg2ProgramDescriptor::GetLength() {
    return static_cast<unsigned char>(GetDescriptorLength()) + 2;
}

int CMpeg2ProgramDescriptor::WriteHeader(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteByte(GetDescriptorTag());
    if (result < 0) return result;
    result = writer->WriteByte(static_cast<uint8_t>(GetDescriptorLength()));
    return result < 0 ? result : RESULT_OK;
}

int CMpeg2ProgramDescriptor::Read(CBinaryReader* reader, CMpeg2ProgramDescriptor*& descriptor) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint8_t tag = 0;
    int result = reader->ReadByte(&tag);
    if (result < 0) return result;
    switch (tag) {
    case 2:
        descriptor = new CMpeg2VideoStreamDescriptor();
        break;
    case 3:
        descriptor = new CMpeg2AudioStreamDescriptor();
        break;
    case 5:
        descriptor = new CMpeg2RegistrationDescriptor();
        break;
    case 6:
        descriptor = new CMpeg2DataStreamAlignmentDescriptor();
        break;
    case 10:
        descriptor = new CMpeg2LanguageDescriptor();
        break;
    case 14:
        descriptor = new CMpeg2MaximumBitrateDescriptor();
        break;
    case 18:
        descriptor = new CMpeg2IbpDescriptor();
        break;
    case 0x28:
        descriptor = new CMpeg2AvcVideoDescriptor();
        break;
    case 0x59:
        descriptor = new CMpeg2DvbSubtitleDescriptor();
        break;
    case 0x6A:
        descriptor = new CMpeg2DvbAc3AudioDescriptor();
        break;
    case 0x81:
        descriptor = new CMpeg2AtscAc3AudioDescriptor();
        break;
    default:
        descriptor = new CMpeg2DefaultProgramDescriptor(tag);
        break;
    }
    return descriptor->Read(reader);
}

// ---- video stream

CMpeg2VideoStreamDescriptor::CMpeg2VideoStreamDescriptor() = default;

int CMpeg2VideoStreamDescriptor::GetDescriptorLength() {
    return GetMpeg1Only() ? 1 : 3;
}

int CMpeg2VideoStreamDescriptor::Read(CBinaryReader* reader) {
    uint8_t n = 0;
    int result = ReadLength(reader, n);
    if (result < 0) return result;
    if (n >= 4) {
        Console::SystemLog(
            1, "CMpeg2VideoStreamDescriptor::Read: descriptor_length (%d) to large (maximum is %ld)\n", n,
            3L);
        return RESULT_IO_ERROR;
    }
    if ((result = ReadBody(reader, body, n)) < 0) return result;
    if (GetMpeg1Only() && n != 1)
        Console::SystemLog(
            2, "CMpeg2VideoStreamDescriptor::Read: incorrect descriptor_length (%d) for MPEG1_only_flag=1\n",
            n);
    else if (!GetMpeg1Only() && n != 3)
        Console::SystemLog(
            2, "CMpeg2VideoStreamDescriptor::Read: incorrect descriptor_length (%d) for MPEG1_only_flag=0\n",
            n);
    return RESULT_OK;
}

int CMpeg2VideoStreamDescriptor::Write(CBinaryWriter* writer) {
    int result = WriteHeader(writer);
    return result < 0 ? result : WriteBody(writer, body, GetDescriptorLength());
}

// ---- audio stream

CMpeg2AudioStreamDescriptor::CMpeg2AudioStreamDescriptor() = default;

int CMpeg2AudioStreamDescriptor::Read(CBinaryReader* reader) {
    uint8_t n = 0;
    int result = ReadLength(reader, n);
    if (result < 0) return result;
    if (n != 1) {
        Console::SystemLog(
            1, "CMpeg2AudioStreamDescriptor::Read: incorrect descriptor_length (%d, should be %ld)\n", n, 1L);
        return RESULT_IO_ERROR;
    }
    return ReadBody(reader, &value, 1);
}

int CMpeg2AudioStreamDescriptor::Write(CBinaryWriter* writer) {
    int result = WriteHeader(writer);
    return result < 0 ? result : WriteBody(writer, &value, 1);
}

// ---- registration

CMpeg2RegistrationDescriptor::CMpeg2RegistrationDescriptor() = default;

int CMpeg2RegistrationDescriptor::Read(CBinaryReader* reader) {
    uint8_t n = 0;
    int result = ReadLength(reader, n);
    if (result < 0) return result;
    // A descriptor too short for a whole identifier gives what it holds,
    // so that the loop around it stays on the descriptor's bytes.
    unsigned char four[4] = {};
    const int taken = std::min<int>(n, 4);
    if ((result = ReadBody(reader, four, taken)) < 0) return result;
    formatIdentifier = static_cast<uint32_t>(four[0]) << 24 | static_cast<uint32_t>(four[1]) << 16 |
                       static_cast<uint32_t>(four[2]) << 8 | four[3];
    additionalCount = n - taken;
    return ReadBody(reader, additional, additionalCount);
}

int CMpeg2RegistrationDescriptor::Write(CBinaryWriter* writer) {
    int result = WriteHeader(writer);
    if (result < 0) return result;
    if ((result = writer->WriteFour(formatIdentifier)) < 0) return result;
    return WriteBody(writer, additional, additionalCount);
}

// ---- data stream alignment

CMpeg2DataStreamAlignmentDescriptor::CMpeg2DataStreamAlignmentDescriptor() = default;

int CMpeg2DataStreamAlignmentDescriptor::Read(CBinaryReader* reader) {
    uint8_t n = 0;
    int result = ReadLength(reader, n);
    if (result < 0) return result;
    if (n != 1) {
        Console::SystemLog(
            1, "CMpeg2DataStreamAlignmentDescriptor::Read: incorrect descriptor_length (%d, should be 1)\n",
            n);
        return RESULT_IO_ERROR;
    }
    return ReadBody(reader, &alignmentType, 1);
}

int CMpeg2DataStreamAlignmentDescriptor::Write(CBinaryWriter* writer) {
    int result = WriteHeader(writer);
    return result < 0 ? result : WriteBody(writer, &alignmentType, 1);
}

// ---- language

CMpeg2LanguageDescriptor::CMpeg2LanguageDescriptor() = default;

int CMpeg2LanguageDescriptor::Read(CBinaryReader* reader) {
    uint8_t n = 0;
    int result = ReadLength(reader, n);
    if (result < 0) return result;
    count = 0;
    int left = n;
    while (left >= 4 && count < MaxLanguages) {
        unsigned char bytes[4];
        if ((result = ReadBody(reader, bytes, 4)) < 0) return result;
        std::memcpy(entries[count].code, bytes, 3);
        entries[count].audioType = bytes[3];
        ++count;
        left -= 4;
    }
    // Bytes short of a whole entry belong to this descriptor, not to the next.
    return Skip(reader, left);
}

int CMpeg2LanguageDescriptor::Write(CBinaryWriter* writer) {
    if (4 * count > 255) return RESULT_OVERFLOW;
    int result = WriteHeader(writer);
    if (result < 0) return result;
    for (int i = 0; i < count; ++i) {
        const unsigned char bytes[4] = {entries[i].code[0], entries[i].code[1], entries[i].code[2],
                                        entries[i].audioType};
        if ((result = WriteBody(writer, bytes, 4)) < 0) return result;
    }
    return RESULT_OK;
}

unsigned short CMpeg2LanguageDescriptor::GetLanguage(int index) const {
    if (index < 0 || index >= count) return 0;
    const unsigned char* code = entries[index].code;
    for (int i = 0; i < 3; ++i)
        if (code[i] < 0x60 || code[i] > 0x7F) return CMediaProperties::PackIsoLanguageCode('u', 'n', 'd');
    return CMediaProperties::PackIsoLanguageCode(static_cast<char>(code[0]), static_cast<char>(code[1]),
                                                 static_cast<char>(code[2]));
}

unsigned char CMpeg2LanguageDescriptor::GetAudioType(int index) const {
    return index >= 0 && index < count ? entries[index].audioType : 0;
}

int CMpeg2LanguageDescriptor::AddLanguage(unsigned short packed, unsigned char audioType) {
    if (count >= MaxLanguages) return RESULT_ARRAY_FULL;
    Entry& entry = entries[count++];
    entry.code[0] = static_cast<unsigned char>(((packed >> 10) & 0x1F) | 0x60);
    entry.code[1] = static_cast<unsigned char>(((packed >> 5) & 0x1F) | 0x60);
    entry.code[2] = static_cast<unsigned char>((packed & 0x1F) | 0x60);
    entry.audioType = audioType;
    return RESULT_OK;
}

// ---- maximum bitrate, IBP, AVC video: fixed bodies that may be read short

CMpeg2MaximumBitrateDescriptor::CMpeg2MaximumBitrateDescriptor() = default;

int CMpeg2MaximumBitrateDescriptor::Read(CBinaryReader* reader) {
    uint8_t n = 0;
    int result = ReadLength(reader, n);
    if (result < 0) return result;
    if (n >= 4) {
        Console::SystemLog(
            1, "CMpeg2MaximumBitrateDescriptor::Read: incorrect descriptor_length (%d, should be %ld)\n", n,
            3L);
        return RESULT_IO_ERROR;
    }
    return ReadBody(reader, body, n);
}

int CMpeg2MaximumBitrateDescriptor::Write(CBinaryWriter* writer) {
    int result = WriteHeader(writer);
    return result < 0 ? result : WriteBody(writer, body, 3);
}

CMpeg2IbpDescriptor::CMpeg2IbpDescriptor() = default;

int CMpeg2IbpDescriptor::Read(CBinaryReader* reader) {
    uint8_t n = 0;
    int result = ReadLength(reader, n);
    if (result < 0) return result;
    if (n >= 3) {
        Console::SystemLog(1, "CMpeg2IbpDescriptor::Read: incorrect descriptor_length (%d, should be %ld)\n",
                           n, 2L);
        return RESULT_IO_ERROR;
    }
    return ReadBody(reader, body, n);
}

int CMpeg2IbpDescriptor::Write(CBinaryWriter* writer) {
    int result = WriteHeader(writer);
    return result < 0 ? result : WriteBody(writer, body, 2);
}

CMpeg2AvcVideoDescriptor::CMpeg2AvcVideoDescriptor() = default;

int CMpeg2AvcVideoDescriptor::Read(CBinaryReader* reader) {
    uint8_t n = 0;
    int result = ReadLength(reader, n);
    if (result < 0) return result;
    if (n >= 5) {
        Console::SystemLog(
            1, "CMpeg2AvcVideoDescriptor::Read: incorrect descriptor_length (%d, should be %ld)\n", n, 4L);
        return RESULT_IO_ERROR;
    }
    return ReadBody(reader, body, n);
}

int CMpeg2AvcVideoDescriptor::Write(CBinaryWriter* writer) {
    int result = WriteHeader(writer);
    return result < 0 ? result : WriteBody(writer, body, 4);
}

// ---- DVB subtitling

CMpeg2DvbSubtitleStreamDescriptor::CMpeg2DvbSubtitleStreamDescriptor() : CObject(0) {}

CMpeg2DvbSubtitleStreamDescriptor::~CMpeg2DvbSubtitleStreamDescriptor() = default;

int CMpeg2DvbSubtitleStreamDescriptor::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char bytes[8];
    const int result = ReadBody(reader, bytes, 8);
    if (result < 0) return result;
    std::memcpy(language, bytes, 3);
    subtitlingType = bytes[3];
    compositionPage = static_cast<unsigned short>(bytes[4] << 8 | bytes[5]);
    ancillaryPage = static_cast<unsigned short>(bytes[6] << 8 | bytes[7]);
    return RESULT_OK;
}

int CMpeg2DvbSubtitleStreamDescriptor::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char bytes[8] = {language[0],
                                    language[1],
                                    language[2],
                                    subtitlingType,
                                    static_cast<unsigned char>(compositionPage >> 8),
                                    static_cast<unsigned char>(compositionPage),
                                    static_cast<unsigned char>(ancillaryPage >> 8),
                                    static_cast<unsigned char>(ancillaryPage)};
    return WriteBody(writer, bytes, 8);
}

unsigned short CMpeg2DvbSubtitleStreamDescriptor::GetLanguage() const {
    return CMediaProperties::PackIsoLanguageCode(
        static_cast<char>(language[0]), static_cast<char>(language[1]), static_cast<char>(language[2]));
}

CMpeg2DvbSubtitleDescriptor::CMpeg2DvbSubtitleDescriptor()
    : streams(new CList<CMpeg2DvbSubtitleStreamDescriptor>()) {}

CMpeg2DvbSubtitleDescriptor::~CMpeg2DvbSubtitleDescriptor() {
    streams->Release();
}

int CMpeg2DvbSubtitleDescriptor::GetDescriptorLength() {
    return static_cast<unsigned char>(8 * streams->GetCount());
}

CList<CMpeg2DvbSubtitleStreamDescriptor>* CMpeg2DvbSubtitleDescriptor::GetStreams() const {
    return AddReference(streams);
}

int CMpeg2DvbSubtitleDescriptor::Read(CBinaryReader* reader) {
    uint8_t n = 0;
    int result = ReadLength(reader, n);
    if (result < 0) return result;
    int left = n;
    while (left >= 8) {
        RObject<CMpeg2DvbSubtitleStreamDescriptor> entry(new CMpeg2DvbSubtitleStreamDescriptor());
        if ((result = entry->Read(reader)) < 0) return result;
        streams->Add(entry);
        left -= 8;
    }
    // Bytes short of a whole entry belong to this descriptor, not to the next.
    return Skip(reader, left);
}

int CMpeg2DvbSubtitleDescriptor::Write(CBinaryWriter* writer) {
    if (8 * streams->GetCount() > 255) return RESULT_OVERFLOW;
    int result = WriteHeader(writer);
    if (result < 0) return result;
    for (int i = 0; i < streams->GetCount(); ++i) {
        RObject<CMpeg2DvbSubtitleStreamDescriptor> entry(streams->Get(i));
        if (entry != nullptr && (result = entry->Write(writer)) < 0) return result;
    }
    return RESULT_OK;
}

// ---- DVB AC-3

CMpeg2DvbAc3AudioDescriptor::CMpeg2DvbAc3AudioDescriptor() = default;

int CMpeg2DvbAc3AudioDescriptor::GetDescriptorLength() {
    return 1 + ((flags & ComponentTypeFlag) ? 1 : 0) + ((flags & BsidFlag) ? 1 : 0) +
           ((flags & MainidFlag) ? 1 : 0) + ((flags & AsvcFlag) ? 1 : 0);
}

int CMpeg2DvbAc3AudioDescriptor::Read(CBinaryReader* reader) {
    uint8_t n = 0;
    int result = ReadLength(reader, n);
    if (result < 0) return result;
    int left = n;
    auto take = [&](unsigned char* value) {
        if (left < 1) return RESULT_OK;
        --left;
        return ReadBody(reader, value, 1);
    };
    if ((result = take(&flags)) < 0) return result;
    if ((flags & ComponentTypeFlag) && (result = take(&componentType)) < 0) return result;
    if ((flags & BsidFlag) && (result = take(&bsid)) < 0) return result;
    if ((flags & MainidFlag) && (result = take(&mainid)) < 0) return result;
    if ((flags & AsvcFlag) && (result = take(&asvc)) < 0) return result;
    // additional_info is not kept.
    return Skip(reader, left);
}

int CMpeg2DvbAc3AudioDescriptor::Write(CBinaryWriter* writer) {
    int result = WriteHeader(writer);
    if (result < 0) return result;
    unsigned char bytes[5];
    int n = 0;
    bytes[n++] = flags;
    if (flags & ComponentTypeFlag) bytes[n++] = componentType;
    if (flags & BsidFlag) bytes[n++] = bsid;
    if (flags & MainidFlag) bytes[n++] = mainid;
    if (flags & AsvcFlag) bytes[n++] = asvc;
    return WriteBody(writer, bytes, n);
}

// ---- ATSC AC-3

CMpeg2AtscAc3AudioDescriptor::CMpeg2AtscAc3AudioDescriptor() {
    Encode();
}

int CMpeg2AtscAc3AudioDescriptor::Read(CBinaryReader* reader) {
    uint8_t n = 0;
    int result = ReadLength(reader, n);
    if (result < 0) return result;
    if ((result = ReadBody(reader, body, n)) < 0) return result;
    length = n;
    return Decode();
}

int CMpeg2AtscAc3AudioDescriptor::Decode() {
    const int n = length;
    if (n < 1) return RESULT_OK;
    sampleRateCode = body[0] >> 5;
    bsid = body[0] & 0x1F;
    if (n >= 2) {
        bitRateCode = body[1] >> 2;
        surroundMode = body[1] & 3;
    }
    if (n >= 3) {
        bsmod = body[2] >> 5;
        numChannels = (body[2] >> 1) & 0x0F;
        fullSvc = body[2] & 1;
    }
    int i = 3;
    if (n >= 4) {
        langcod = body[3];
        i = 4;
    }
    if (i < n && numChannels == 0) langcod2 = body[i++];
    if (i < n) {
        if (bsmod >= 2) {
            asvcflags = body[i];
        } else {
            mainid = body[i] >> 5;
            priority = (body[i] >> 3) & 3;
        }
        ++i;
    }
    if (i < n) {
        textlen = body[i] >> 1;
        textCode = body[i] & 1;
        ++i;
        // A text running past the descriptor is cut where the descriptor ends.
        const int count = std::min<int>(textlen, n - i);
        std::memcpy(text, body + i, static_cast<size_t>(count));
        textlen = static_cast<unsigned char>(count);
        i += count;
    }
    if (i < n) {
        languageFlag = body[i] >> 7;
        languageFlag2 = (body[i] >> 6) & 1;
        ++i;
        if (languageFlag && i + 3 <= n) {
            std::memcpy(language, body + i, 3);
            i += 3;
        }
        if (languageFlag2 && i + 3 <= n) {
            std::memcpy(language2, body + i, 3);
            i += 3;
        }
    }
    additionalCount = i < n ? n - i : 0;
    if (additionalCount > 0) std::memcpy(additional, body + i, static_cast<size_t>(additionalCount));
    return RESULT_OK;
}

int CMpeg2AtscAc3AudioDescriptor::Encode() {
    unsigned char out[3 + 1 + 1 + 1 + 1 + 127 + 1 + 6 + 255];
    int n = 0;
    out[n++] = static_cast<unsigned char>((sampleRateCode & 7) << 5 | (bsid & 0x1F));
    out[n++] = static_cast<unsigned char>((bitRateCode & 0x3F) << 2 | (surroundMode & 3));
    out[n++] = static_cast<unsigned char>((bsmod & 7) << 5 | (numChannels & 0x0F) << 1 | (fullSvc & 1));
    out[n++] = langcod;
    if (numChannels == 0) out[n++] = langcod2;
    if (bsmod <= 1)
        out[n++] = static_cast<unsigned char>((mainid & 7) << 5 | (priority & 3) << 3 | 0x07);
    else
        out[n++] = asvcflags;
    const int textCount = std::min<int>(textlen, 127);
    out[n++] = static_cast<unsigned char>(textCount << 1 | (textCode & 1));
    std::memcpy(out + n, text, static_cast<size_t>(textCount));
    n += textCount;
    if (languageFlag || languageFlag2) {
        out[n++] = static_cast<unsigned char>((languageFlag & 1) << 7 | (languageFlag2 & 1) << 6 | 0x3F);
        if (languageFlag) {
            std::memcpy(out + n, language, 3);
            n += 3;
        }
        if (languageFlag2) {
            std::memcpy(out + n, language2, 3);
            n += 3;
        }
    }
    const int extra = std::clamp(additionalCount, 0, 255);
    std::memcpy(out + n, additional, static_cast<size_t>(extra));
    n += extra;
    if (n > 255) return RESULT_OVERFLOW;
    std::memcpy(body, out, static_cast<size_t>(n));
    length = n;
    return RESULT_OK;
}

int CMpeg2AtscAc3AudioDescriptor::Write(CBinaryWriter* writer) {
    int result = Encode();
    if (result < 0) return result;
    if ((result = WriteHeader(writer)) < 0) return result;
    return WriteBody(writer, body, length);
}

// ---- any other tag

CMpeg2DefaultProgramDescriptor::CMpeg2DefaultProgramDescriptor(unsigned char tag) : tag(tag) {}

int CMpeg2DefaultProgramDescriptor::Read(CBinaryReader* reader) {
    int result = ReadLength(reader, length);
    if (result < 0) return result;
    return ReadBody(reader, body, length);
}

int CMpeg2DefaultProgramDescriptor::Write(CBinaryWriter* writer) {
    int result = WriteHeader(writer);
    return result < 0 ? result : WriteBody(writer, body, length);
}

} // namespace Orvelle::Kiv
