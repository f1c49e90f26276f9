#include "Media/Mpeg4/CMpeg4SampleDescriptions.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CString.h"
#include "Console.h"
#include "Media/Mpeg4/CMpeg4AlacSpecificBox.h"
#include "Media/Mpeg4/CMpeg4AppleAtoms.h"
#include "Media/Mpeg4/CMpeg4ElementaryStreamDescriptor.h"
#include "Media/Mpeg4/CMpeg4Jpeg2000Header.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4UserData.h"
#include "Result.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

int Zeros(CBinaryWriter* writer, int count) {
    static const unsigned char zeros[16] = {};
    return writer->WriteBytes(zeros, count);
}

// The codec-configuration boxes are kept as their bytes and written back unchanged.
CMpeg4Box* Opaque(int64_t at, uint32_t size, uint32_t type) {
    return new CMpeg4OpaqueBox(at, size, type);
}

} // namespace

// --- entry base ---

CMpeg4SampleDescription::CMpeg4SampleDescription(uint32_t dataFormat) : CMpeg4Box(dataFormat) {}

CMpeg4SampleDescription::CMpeg4SampleDescription(int64_t position, uint32_t size, uint32_t type)
    : CMpeg4Box(position, size, type) {}

CMpeg4SampleDescription::~CMpeg4SampleDescription() {
    for (CMpeg4Box* box : extensions)
        ReleaseReference(box);
}

uint32_t CMpeg4SampleDescription::BaseSize() {
    uint32_t total = CMpeg4Box::GetSize() + 8;
    for (CMpeg4Box* box : extensions)
        total += box != nullptr ? box->GetSize() : 4;
    return total;
}

uint32_t CMpeg4SampleDescription::GetSize() {
    return BaseSize();
}

int CMpeg4SampleDescription::ReadBase(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    if ((result = reader->Skip(6)) < 0) return result;
    if ((result = reader->ReadInt16(&dataReferenceIndex)) < 0) return result;
    if (dataReferenceIndex == 0) dataReferenceIndex = 1;
    return result;
}

int CMpeg4SampleDescription::WriteBase(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    if ((result = Zeros(writer, 6)) < 0) return result;
    return writer->WriteInt16(dataReferenceIndex);
}

int CMpeg4SampleDescription::WriteExtensions(CBinaryWriter* writer) {
    int result = 0;
    for (CMpeg4Box* box : extensions) {
        result = box != nullptr ? box->Write(writer) : writer->WriteInt32(0u);
        if (result < 0) return result;
    }
    return result;
}

int CMpeg4SampleDescription::Read(CBinaryReader* reader) {
    int result = ReadBase(reader);
    if (result < 0) return result;
    return reader->Seek(GetNextPosition(), CStream::Begin);
}

int CMpeg4SampleDescription::Write(CBinaryWriter* writer) {
    int result = WriteBase(writer);
    return result < 0 ? result : WriteExtensions(writer);
}

CMpeg4Box* CMpeg4SampleDescription::GetExtensionOfType(uint32_t type) {
    for (CMpeg4Box* box : extensions) {
        if (box != nullptr && box->GetBoxType() == type) return AddReference(box);
    }
    return nullptr;
}

CMpeg4Box* CMpeg4SampleDescription::GetExtension(int index) const {
    return index >= 0 && index < GetExtensionCount() ? extensions[static_cast<size_t>(index)] : nullptr;
}

int CMpeg4SampleDescription::AddExtension(CMpeg4Box* box) {
    extensions.push_back(AddReference(box));
    return 0;
}

template <typename Make>
int CMpeg4SampleDescription::ReadExtensions(CBinaryReader* reader, const char* name, bool zeroEnds,
                                            Make make) {
    int64_t end = GetNextPosition();
    while (reader->GetPosition() < end) {
        int64_t at = reader->GetPosition();
        uint32_t size = 0;
        uint32_t type = 0;
        int result = reader->ReadInt32(&size);
        if (result < 0) return result;
        if (size == 0 && zeroEnds) {
            extensions.push_back(nullptr);
            return reader->Seek(end, CStream::Begin);
        }
        if ((result = reader->ReadFour(&type)) < 0) return result;
        CMpeg4Box* box = make(at, size, type);
        if (box == nullptr) {
            result = CMpeg4SkipBox::Skip(at, size, type, reader);
        } else if ((result = box->Read(reader)) >= 0) {
            extensions.push_back(box);
        } else {
            box->Release();
        }
        if (result < 0) return result;
    }
    int64_t difference = reader->GetPosition() - end;
    if (difference != 0) {
        Console::SystemLog(1, "%s::Read: out of sync by %lld bytes\n", name,
                           static_cast<long long>(difference));
        return RESULT_ERROR;
    }
    return 0;
}

// --- image ---

CMpeg4ImageDescription::CMpeg4ImageDescription(uint32_t dataFormat)
    : CMpeg4SampleDescription(dataFormat), vendor(FourCharCode("ORVL")) {}

CMpeg4ImageDescription::CMpeg4ImageDescription(int64_t position, uint32_t size, uint32_t type)
    : CMpeg4SampleDescription(position, size, type), vendor(0) {}

uint32_t CMpeg4ImageDescription::GetSize() {
    return BaseSize() + 70;
}

int CMpeg4ImageDescription::SetCompressorName(const char* name) {
    if (name == nullptr) return RESULT_NULL_POINTER;
    size_t length = std::min<size_t>(strlen(name), 31);
    memset(compressorName, 0, sizeof compressorName);
    compressorName[0] = static_cast<unsigned char>(length);
    memcpy(compressorName + 1, name, length);
    return 0;
}

CString* CMpeg4ImageDescription::GetCompressorName() const {
    int length = std::min<int>(compressorName[0], 31);
    if (length == 0) return nullptr;
    return new CString(reinterpret_cast<const char*>(compressorName + 1), length);
}

int CMpeg4ImageDescription::Read(CBinaryReader* reader) {
    int result = ReadBase(reader);
    if (result < 0) return result;
    if ((result = reader->Skip(4)) < 0) return result;
    if ((result = reader->ReadFour(&vendor)) < 0) return result;
    if ((result = reader->Skip(8)) < 0) return result;
    if ((result = reader->ReadInt16(&width)) < 0) return result;
    if ((result = reader->ReadInt16(&height)) < 0) return result;
    if ((result = reader->Skip(14)) < 0) return result;
    if ((result = reader->ReadBytes(compressorName, sizeof compressorName)) < 0) return result;
    if ((result = reader->ReadInt16(&depth)) < 0) return result;
    if ((result = reader->Skip(2)) < 0) return result;
    return ReadExtensions(reader, "CMpeg4ImageDescription", true,
                          [](int64_t at, uint32_t size, uint32_t type) -> CMpeg4Box* {
                              switch (type) {
                              case FourCharCode("ARES"):
                                  return new CMpeg4AvidResolution(at, size);
                              case FourCharCode("clap"):
                                  return new CMpeg4AppleCleanAperture(at, size);
                              case FourCharCode("colr"):
                                  return new CMpeg4AppleColorInformation(at, size);
                              case FourCharCode("fiel"):
                                  return new CMpeg4AppleFieldInformation(at, size);
                              case FourCharCode("pasp"):
                                  return new CMpeg4ApplePixelAspectRatio(at, size);
                              case FourCharCode("esds"):
                                  return new CMpeg4ElementaryStreamDescriptor(at, size);
                              case FourCharCode("avcC"):
                              case FourCharCode("hvcC"):
                              case FourCharCode("btrt"):
                                  return Opaque(at, size, type);
                              case FourCharCode("jp2h"):
                                  return new CMpeg4Jpeg2000Header(at, size);
                              default:
                                  return nullptr;
                              }
                          });
}

int CMpeg4ImageDescription::Write(CBinaryWriter* writer) {
    int result = WriteBase(writer);
    if (result < 0) return result;
    if ((result = Zeros(writer, 4)) < 0) return result;
    if ((result = writer->WriteFour(vendor)) < 0) return result;
    if ((result = writer->WriteInt32(0u)) < 0) return result;
    if ((result = writer->WriteInt32(1023u)) < 0) return result;
    if ((result = writer->WriteInt16(width)) < 0) return result;
    if ((result = writer->WriteInt16(height)) < 0) return result;
    if ((result = writer->WriteInt32(0x00480000u)) < 0) return result;
    if ((result = writer->WriteInt32(0x00480000u)) < 0) return result;
    if ((result = writer->WriteInt32(0u)) < 0) return result;
    if ((result = writer->WriteInt16(1)) < 0) return result;
    if ((result = writer->WriteBytes(compressorName, sizeof compressorName)) < 0) return result;
    if ((result = writer->WriteInt16(depth)) < 0) return result;
    if ((result = writer->WriteInt16(0xFFFF)) < 0) return result;
    return WriteExtensions(writer);
}

// --- sound ---

CMpeg4SoundDescription::CMpeg4SoundDescription(uint32_t dataFormat) : CMpeg4SampleDescription(dataFormat) {}

CMpeg4SoundDescription::CMpeg4SoundDescription(int64_t position, uint32_t size, uint32_t type)
    : CMpeg4SampleDescription(position, size, type) {}

uint32_t CMpeg4SoundDescription::GetSize() {
    return BaseSize() + (version == 2 ? 56 : version == 1 ? 36 : 20);
}

int CMpeg4SoundDescription::SetVersion(uint16_t value) {
    if (value > 2) return RESULT_ARGUMENT_OUT_OF_RANGE;
    version = value;
    return 0;
}

int CMpeg4SoundDescription::Read(CBinaryReader* reader) {
    int result = ReadBase(reader);
    if (result < 0) return result;
    if ((result = reader->ReadInt16(&version)) < 0) return result;
    if ((result = reader->Skip(6)) < 0) return result;
    if (version == 0 || version == 1) {
        uint32_t rate = 0;
        if ((result = reader->ReadInt16(&channels)) < 0) return result;
        if ((result = reader->ReadInt16(&bitsPerSample)) < 0) return result;
        if ((result = reader->ReadInt16(&compressionId)) < 0) return result;
        if ((result = reader->Skip(2)) < 0) return result;
        if ((result = reader->ReadInt32(&rate)) < 0) return result;
        // A 16.16 number; some entries (TrueHD's) store the rate as a whole 32-bit number,
        // which read as 16.16 is below one hertz.
        sampleRate = rate >= 0x10000 ? rate >> 16 : rate;
        if (version == 1) {
            if ((result = reader->ReadInt32(&samplesPerPacket)) < 0) return result;
            if ((result = reader->ReadInt32(&bytesPerPacket)) < 0) return result;
            if ((result = reader->ReadInt32(&bytesPerFrame)) < 0) return result;
            if ((result = reader->ReadInt32(&bytesPerSample)) < 0) return result;
        }
    } else if (version == 2) {
        double rate = 0;
        uint32_t word = 0;
        if ((result = reader->Skip(16)) < 0) return result;
        if ((result = reader->ReadFloat64(&rate)) < 0) return result;
        sampleRate = std::isfinite(rate) && rate > 0 && rate < 4294967296.0 ? static_cast<uint32_t>(rate) : 0;
        if ((result = reader->ReadInt32(&word)) < 0) return result;
        channels = static_cast<uint16_t>(word);
        if ((result = reader->Skip(4)) < 0) return result;
        if ((result = reader->ReadInt32(&word)) < 0) return result;
        bitsPerSample = static_cast<uint16_t>(word);
        if ((result = reader->ReadInt32(&formatFlags)) < 0) return result;
        if ((result = reader->ReadInt32(&bytesPerPacket)) < 0) return result;
        if ((result = reader->ReadInt32(&samplesPerPacket)) < 0) return result;
    } else {
        Console::SystemLog(1, "CMpeg4SoundDescription::Read: unsupported version %d\n", version);
        return RESULT_NOT_SUPPORTED;
    }
    return ReadExtensions(reader, "CMpeg4SoundDescription", false,
                          [](int64_t at, uint32_t size, uint32_t type) -> CMpeg4Box* {
                              switch (type) {
                              case FourCharCode("absd"):
                                  return new CMpeg4AppleAudioStreamBasicDescription(at, size);
                              case FourCharCode("chan"):
                                  return new CMpeg4AppleAudioChannelLayout(at, size);
                              case FourCharCode("wave"):
                                  return new CMpeg4AppleAudioDecompressionParams(at, size);
                              case FourCharCode("esds"):
                                  return new CMpeg4ElementaryStreamDescriptor(at, size);
                              case FourCharCode("alac"):
                                  return new CMpeg4AlacSpecificBox(at, size);
                              case FourCharCode("dac3"):
                              case FourCharCode("dec3"):
                                  return Opaque(at, size, type);
                              default:
                                  return nullptr;
                              }
                          });
}

int CMpeg4SoundDescription::Write(CBinaryWriter* writer) {
    if (version > 2) return RESULT_NOT_SUPPORTED;
    int result = WriteBase(writer);
    if (result < 0) return result;
    if ((result = writer->WriteInt16(version)) < 0) return result;
    if ((result = Zeros(writer, 6)) < 0) return result;
    if (version == 2) {
        if ((result = writer->WriteInt16(3)) < 0) return result;
        if ((result = writer->WriteInt16(16)) < 0) return result;
        if ((result = writer->WriteInt16(0xFFFE)) < 0) return result;
        if ((result = writer->WriteInt16(0)) < 0) return result;
        if ((result = writer->WriteInt32(0x10000u)) < 0) return result;
        if ((result = writer->WriteInt32(72u)) < 0) return result;
        if ((result = writer->WriteFloat64(static_cast<double>(sampleRate))) < 0) return result;
        if ((result = writer->WriteInt32(channels)) < 0) return result;
        if ((result = writer->WriteInt32(0x7F000000u)) < 0) return result;
        if ((result = writer->WriteInt32(bitsPerSample)) < 0) return result;
        if ((result = writer->WriteInt32(formatFlags)) < 0) return result;
        if ((result = writer->WriteInt32(bytesPerPacket)) < 0) return result;
        if ((result = writer->WriteInt32(samplesPerPacket)) < 0) return result;
        return WriteExtensions(writer);
    }
    if ((result = writer->WriteInt16(channels)) < 0) return result;
    if ((result = writer->WriteInt16(bitsPerSample)) < 0) return result;
    if ((result = writer->WriteInt16(static_cast<uint16_t>(compressionId))) < 0) return result;
    if ((result = writer->WriteInt16(0)) < 0) return result;
    if (sampleRate >= 65536) {
        Console::SystemLog(1, "CMpeg4SoundDescription::Write: sample rate >= 65536 not supported for V0\n");
        return RESULT_ERROR;
    }
    if ((result = writer->WriteInt32(sampleRate << 16)) < 0) return result;
    if (version == 1) {
        if ((result = writer->WriteInt32(samplesPerPacket)) < 0) return result;
        if ((result = writer->WriteInt32(bytesPerPacket)) < 0) return result;
        if ((result = writer->WriteInt32(bytesPerFrame)) < 0) return result;
        if ((result = writer->WriteInt32(bytesPerSample)) < 0) return result;
    }
    return WriteExtensions(writer);
}

// --- time code ---

CMpeg4TimeCodeDescription::CMpeg4TimeCodeDescription() : CMpeg4SampleDescription(FourCharCode("tmcd")) {}

CMpeg4TimeCodeDescription::CMpeg4TimeCodeDescription(int64_t position, uint32_t size)
    : CMpeg4SampleDescription(position, size, FourCharCode("tmcd")) {}

CMpeg4TimeCodeDescription::~CMpeg4TimeCodeDescription() {
    ReleaseReference(sourceName);
}

void CMpeg4TimeCodeDescription::SetSourceName(CMpeg4UserDataTextItem* name) {
    AddReference(name);
    ReleaseReference(sourceName);
    sourceName = name;
}

uint32_t CMpeg4TimeCodeDescription::GetSize() {
    return BaseSize() + 18 + (sourceName != nullptr ? sourceName->GetSize() : 4);
}

int CMpeg4TimeCodeDescription::Read(CBinaryReader* reader) {
    int result = ReadBase(reader);
    if (result < 0) return result;
    if ((result = reader->ReadInt32(&reserved)) < 0) return result;
    if ((result = reader->ReadInt32(&flags)) < 0) return result;
    if ((result = reader->ReadInt32(&timeScale)) < 0) return result;
    if ((result = reader->ReadInt32(&frameDuration)) < 0) return result;
    if ((result = reader->ReadByte(&modulus)) < 0) return result;
    if ((result = reader->Skip(1)) < 0) return result;
    int64_t p = reader->GetPosition();
    int64_t e = GetNextPosition();
    if (p + 2 <= e) {
        uint16_t w1 = 0;
        if ((result = reader->ReadInt16(&w1)) < 0) return result;
        if (w1 == 0 && p + 4 <= e) {
            uint16_t w2 = 0;
            if ((result = reader->ReadInt16(&w2)) < 0) return result;
            int64_t start = p;
            uint32_t size = w2;
            if (w2 == 0) {
                if (p + 6 <= e) {
                    uint16_t w3 = 0;
                    if ((result = reader->ReadInt16(&w3)) < 0) return result;
                    start = p + 2;
                    size = w3;
                } else {
                    size = 0;
                }
            }
            if (start + 8 <= e) {
                uint32_t type = 0;
                if ((result = reader->Seek(start + 4, CStream::Begin)) < 0) return result;
                if ((result = reader->ReadFour(&type)) < 0) return result;
                if (type != FourCharCode("name")) {
                    Console::SystemLog(1, "CMpeg4TimeCodeDescription::Read: source type was not 'name'\n");
                    return RESULT_NOT_SUPPORTED;
                }
                auto* name = new CMpeg4UserDataTextItem(start, size, FourCharCode("name"));
                if ((result = name->Read(reader)) < 0) {
                    name->Release();
                    return result;
                }
                ReleaseReference(sourceName);
                sourceName = name;
            }
        }
    }
    int64_t difference = reader->GetPosition() - e;
    if (difference != 0) {
        Console::SystemLog(1, "CMpeg4TimeCodeDescription::Read: out of sync by %lld bytes\n",
                           static_cast<long long>(difference));
        return RESULT_ERROR;
    }
    return 0;
}

int CMpeg4TimeCodeDescription::Write(CBinaryWriter* writer) {
    int result = WriteBase(writer);
    if (result < 0) return result;
    if ((result = writer->WriteInt32(reserved)) < 0) return result;
    if ((result = writer->WriteInt32(flags)) < 0) return result;
    if ((result = writer->WriteInt32(timeScale)) < 0) return result;
    if ((result = writer->WriteInt32(frameDuration)) < 0) return result;
    if ((result = writer->WriteByte(modulus)) < 0) return result;
    if ((result = writer->WriteByte(0)) < 0) return result;
    return sourceName != nullptr ? sourceName->Write(writer) : writer->WriteInt32(0u);
}

// --- closed captions ---

CMpeg4ClosedCaptioningDescription::CMpeg4ClosedCaptioningDescription(int64_t position, uint32_t size,
                                                                     uint32_t type)
    : CMpeg4SampleDescription(position, size, type) {}

int CMpeg4ClosedCaptioningDescription::Read(CBinaryReader* reader) {
    int result = ReadBase(reader);
    if (result < 0) return result;
    return reader->Seek(GetNextPosition(), CStream::Begin);
}

// --- stsd ---

CMpeg4SampleDescriptions::CMpeg4SampleDescriptions(CMpeg4Media* media)
    : CMpeg4FullBox(FourCharCode("stsd"), 0, 0), media(media) {}

CMpeg4SampleDescriptions::CMpeg4SampleDescriptions(CMpeg4Media* media, int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("stsd")), media(media) {}

CMpeg4SampleDescriptions::~CMpeg4SampleDescriptions() {
    for (CMpeg4SampleDescription* entry : entries)
        entry->Release();
}

uint32_t CMpeg4SampleDescriptions::GetHandlerType() const {
    return media != nullptr ? media->GetHandlerType() : handlerType;
}

uint32_t CMpeg4SampleDescriptions::GetSize() {
    uint32_t total = CMpeg4FullBox::GetSize() + 4;
    for (CMpeg4SampleDescription* entry : entries)
        total += entry->GetSize();
    return total;
}

CMpeg4SampleDescription* CMpeg4SampleDescriptions::GetSampleDescription(int index) const {
    if (index < 0 || index >= GetSampleDescriptionCount()) return nullptr;
    return AddReference(entries[static_cast<size_t>(index)]);
}

int CMpeg4SampleDescriptions::AddSampleDescription(CMpeg4SampleDescription* entry) {
    if (entry != nullptr) entries.push_back(AddReference(entry));
    return 0;
}

int CMpeg4SampleDescriptions::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    int32_t count = 0;
    if ((result = reader->ReadInt32(&count)) < 0) return result;
    int64_t p = reader->GetPosition();
    int64_t e = GetNextPosition();
    uint32_t handler = GetHandlerType();
    // An entry cannot start at the end of the box, whatever the count says.
    for (int32_t i = 0; i < count && p < e; i++) {
        int64_t at = 0;
        uint32_t size = 0;
        uint32_t type = 0;
        if ((result = ReadChildHeader(reader, &at, &size, &type)) < 0) return result;
        CMpeg4SampleDescription* entry = nullptr;
        switch (handler) {
        case FourCharCode("vide"):
            entry = new CMpeg4ImageDescription(at, size, type);
            break;
        case FourCharCode("soun"):
            entry = new CMpeg4SoundDescription(at, size, type);
            break;
        case FourCharCode("tmcd"):
            entry = new CMpeg4TimeCodeDescription(at, size);
            break;
        case FourCharCode("clcp"):
            entry = new CMpeg4ClosedCaptioningDescription(at, size, type);
            break;
        default:
            break;
        }
        if (entry == nullptr) {
            result = CMpeg4SkipBox::Skip(at, size, type, reader);
        } else if ((result = entry->Read(reader)) >= 0) {
            entries.push_back(entry);
        } else {
            entry->Release();
        }
        if (result < 0) return result;
        p = reader->GetPosition();
    }
    if (p < e) {
        Console::SystemLog(
            2, "CMpeg4SampleDescriptions::Read: out of sync by %lld bytes. Will try to ignore...\n",
            static_cast<long long>(p - e));
        return reader->Seek(e, CStream::Begin);
    }
    if (p > e) {
        Console::SystemLog(1, "CMpeg4SampleDescriptions::Read: out of sync by %lld bytes\n",
                           static_cast<long long>(p - e));
        return RESULT_ERROR;
    }
    return 0;
}

int CMpeg4SampleDescriptions::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(entries.size()))) < 0) return result;
    for (CMpeg4SampleDescription* entry : entries) {
        if ((result = entry->Write(writer)) < 0) return result;
    }
    return result;
}

} // namespace Orvelle::Kiv
