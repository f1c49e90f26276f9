#include "Media/Mpeg4/CMpeg4AppleAtoms.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "Console.h"
#include "Media/Mpeg4/CMpeg4AlacSpecificBox.h"
#include "Media/Mpeg4/CMpeg4ElementaryStreamDescriptor.h"
#include "Result.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

namespace {

int ReadInts(CBinaryReader* reader, int32_t* values, int count) {
    int result = 0;
    for (int i = 0; i < count; i++) {
        if ((result = reader->ReadInt32(&values[i])) < 0) return result;
    }
    return result;
}

int WriteInts(CBinaryWriter* writer, const int32_t* values, int count) {
    int result = 0;
    for (int i = 0; i < count; i++) {
        if ((result = writer->WriteInt32(static_cast<uint32_t>(values[i]))) < 0) return result;
    }
    return result;
}

bool OneOf(int value, std::initializer_list<int> allowed) {
    for (int candidate : allowed) {
        if (candidate == value) return true;
    }
    return false;
}

// Reads the children of a container atom, handing each known type to make.
template <typename Make>
int ReadAtomChildren(CMpeg4Box* self, CBinaryReader* reader, const char* name, Make make) {
    while (reader->GetPosition() < self->GetNextPosition()) {
        int64_t at = 0;
        uint32_t size = 0;
        uint32_t type = 0;
        int result = CMpeg4Box::ReadChildHeader(reader, &at, &size, &type);
        if (result < 0) return result;
        CMpeg4Box* child = make(at, size, type);
        result = child != nullptr ? child->Read(reader) : CMpeg4SkipBox::Skip(at, size, type, reader);
        if (result < 0) return result;
    }
    int64_t difference = reader->GetPosition() - self->GetNextPosition();
    if (difference != 0) {
        Console::SystemLog(1, "%s::Read: out of sync by %lld bytes\n", name,
                           static_cast<long long>(difference));
        return RESULT_ERROR;
    }
    return 0;
}

template <typename T> T* Swap(T*& slot, T* value) {
    ReleaseReference(slot);
    slot = value;
    return value;
}

} // namespace

// --- clap ---

CMpeg4AppleCleanAperture::CMpeg4AppleCleanAperture() : CMpeg4Box(FourCharCode("clap")) {
    for (auto& value : values)
        value = {0, 1};
}

CMpeg4AppleCleanAperture::CMpeg4AppleCleanAperture(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("clap")) {}

int CMpeg4AppleCleanAperture::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    int32_t raw[8];
    if ((result = ReadInts(reader, raw, 8)) < 0) return result;
    for (int i = 0; i < 4; i++)
        values[i] = {raw[2 * i], raw[2 * i + 1]};
    return result;
}

int CMpeg4AppleCleanAperture::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    int32_t raw[8];
    for (int i = 0; i < 4; i++) {
        raw[2 * i] = values[i].numerator;
        raw[2 * i + 1] = values[i].denominator;
    }
    return WriteInts(writer, raw, 8);
}

int CMpeg4AppleCleanAperture::SetWidth(Rational<int32_t> value) {
    if (value.numerator < 0 || value.denominator < 1) return RESULT_ARGUMENT_OUT_OF_RANGE;
    values[0] = value;
    return 0;
}

int CMpeg4AppleCleanAperture::SetHeight(Rational<int32_t> value) {
    if (value.numerator < 0 || value.denominator < 1) return RESULT_ARGUMENT_OUT_OF_RANGE;
    values[1] = value;
    return 0;
}

int CMpeg4AppleCleanAperture::SetHorizontalOffset(Rational<int32_t> value) {
    if (value.denominator < 1) return RESULT_ARGUMENT_OUT_OF_RANGE;
    values[2] = value;
    return 0;
}

int CMpeg4AppleCleanAperture::SetVerticalOffset(Rational<int32_t> value) {
    if (value.denominator < 1) return RESULT_ARGUMENT_OUT_OF_RANGE;
    values[3] = value;
    return 0;
}

// --- pasp ---

CMpeg4ApplePixelAspectRatio::CMpeg4ApplePixelAspectRatio()
    : CMpeg4Box(FourCharCode("pasp")), horizontal(1), vertical(1) {}

CMpeg4ApplePixelAspectRatio::CMpeg4ApplePixelAspectRatio(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("pasp")), horizontal(0), vertical(0) {}

int CMpeg4ApplePixelAspectRatio::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    if ((result = reader->ReadInt32(&horizontal)) < 0) return result;
    return reader->ReadInt32(&vertical);
}

int CMpeg4ApplePixelAspectRatio::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(horizontal))) < 0) return result;
    return writer->WriteInt32(static_cast<uint32_t>(vertical));
}

int CMpeg4ApplePixelAspectRatio::SetHorizontalSpacing(int32_t value) {
    if (value < 1) return RESULT_ARGUMENT_OUT_OF_RANGE;
    horizontal = value;
    return 0;
}

int CMpeg4ApplePixelAspectRatio::SetVerticalSpacing(int32_t value) {
    if (value < 1) return RESULT_ARGUMENT_OUT_OF_RANGE;
    vertical = value;
    return 0;
}

// --- colr ---

CMpeg4AppleColorInformation::CMpeg4AppleColorInformation()
    : CMpeg4Box(FourCharCode("colr")), parameterType(FourCharCode("nclc")) {}

CMpeg4AppleColorInformation::CMpeg4AppleColorInformation(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("colr")), parameterType(0) {}

int CMpeg4AppleColorInformation::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    if ((result = reader->ReadFour(&parameterType)) < 0) return result;
    if ((result = reader->ReadInt16(&primaries)) < 0) return result;
    if ((result = reader->ReadInt16(&transferFunction)) < 0) return result;
    if ((result = reader->ReadInt16(&matrix)) < 0) return result;
    if (reader->GetPosition() < GetNextPosition()) return reader->Seek(GetNextPosition(), CStream::Begin);
    return result;
}

int CMpeg4AppleColorInformation::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteFour(parameterType)) < 0) return result;
    if ((result = writer->WriteInt16(primaries)) < 0) return result;
    if ((result = writer->WriteInt16(transferFunction)) < 0) return result;
    return writer->WriteInt16(matrix);
}

int CMpeg4AppleColorInformation::SetPrimaries(uint16_t value) {
    if (!OneOf(value, {1, 2, 5, 6, 9})) return RESULT_NOT_SUPPORTED;
    primaries = value;
    return 0;
}

int CMpeg4AppleColorInformation::SetTransferFunction(uint16_t value) {
    if (!OneOf(value, {1, 2, 7, 13, 14, 15})) return RESULT_NOT_SUPPORTED;
    transferFunction = value;
    return 0;
}

int CMpeg4AppleColorInformation::SetMatrix(uint16_t value) {
    if (!OneOf(value, {0, 1, 2, 6, 7, 9, 10})) return RESULT_NOT_SUPPORTED;
    matrix = value;
    return 0;
}

// --- fiel ---

CMpeg4AppleFieldInformation::CMpeg4AppleFieldInformation() : CMpeg4Box(FourCharCode("fiel")) {}

CMpeg4AppleFieldInformation::CMpeg4AppleFieldInformation(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("fiel")) {}

int CMpeg4AppleFieldInformation::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    if ((result = reader->ReadByte(&fields)) < 0) return result;
    return reader->ReadByte(&detail);
}

int CMpeg4AppleFieldInformation::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteByte(fields)) < 0) return result;
    return writer->WriteByte(detail);
}

int CMpeg4AppleFieldInformation::SetFields(uint8_t value) {
    if (value != 1 && value != 2) return RESULT_ARGUMENT_OUT_OF_RANGE;
    fields = value;
    return 0;
}

int CMpeg4AppleFieldInformation::SetDetail(uint8_t value) {
    if (!OneOf(value, {0, 1, 6, 9, 14})) return RESULT_ARGUMENT_OUT_OF_RANGE;
    detail = value;
    return 0;
}

// --- Avid ---

CMpeg4AvidColor::CMpeg4AvidColor() : CMpeg4Box(FourCharCode("ACLR")) {}

int CMpeg4AvidColor::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    const int32_t words[4] = {static_cast<int32_t>(FourCharCode("ACLR")),
                              static_cast<int32_t>(FourCharCode("0001")), 1, 0};
    return WriteInts(writer, words, 4);
}

CMpeg4AvidProgram::CMpeg4AvidProgram() : CMpeg4Box(FourCharCode("APRG")) {}

int CMpeg4AvidProgram::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    const int32_t words[4] = {static_cast<int32_t>(FourCharCode("APRG")),
                              static_cast<int32_t>(FourCharCode("0001")), 2, 0};
    return WriteInts(writer, words, 4);
}

#define AVID_ROW(format, codec, w, h, i, id, v)                                                              \
    { FourCharCode(format), FourCharCode(codec), w, h, i, id, 0, v }

const CMpeg4AvidResolution::Profile CMpeg4AvidResolution::Profiles[] = {
    AVID_ROW("AVdn", "dn10", 1920, 1080, false, 1235, 5),
    AVID_ROW("AVdn", "dn8s", 1920, 1080, false, 1237, 5),
    AVID_ROW("AVdn", "dn8h", 1920, 1080, false, 1238, 5),
    AVID_ROW("AVdn", "dn81", 1440, 1080, false, 1259, 5),
    AVID_ROW("AVdn", "dn8l", 1920, 1080, false, 1253, 5),
    AVID_ROW("AVdn", "dn10", 1920, 1080, false, 1256, 5),
    AVID_ROW("AVdn", "dn10", 1920, 1080, true, 1241, 4),
    AVID_ROW("AVdn", "dn8s", 1920, 1080, true, 1242, 4),
    AVID_ROW("AVdn", "dn8h", 1920, 1080, true, 1243, 4),
    AVID_ROW("AVdn", "dn8s", 1440, 1080, true, 1244, 4),
    AVID_ROW("AVdn", "dn81", 1440, 1080, true, 1260, 4),
    AVID_ROW("AVdn", "dn10", 1280, 720, false, 1250, 6),
    AVID_ROW("AVdn", "dn8h", 1280, 720, false, 1251, 6),
    AVID_ROW("AVdn", "dn8s", 1280, 720, false, 1252, 6),
    AVID_ROW("AVdn", "dn81", 960, 720, false, 1258, 6),
    AVID_ROW("AVdv", "dvp ", 720, 480, true, 140, 1),
    AVID_ROW("AVdv", "dv  ", 720, 480, true, 141, 1),
    AVID_ROW("AVdv", "dv50", 720, 480, true, 142, 1),
    AVID_ROW("AVdv", "dvp ", 720, 576, true, 143, 1),
    AVID_ROW("AVdv", "dv50", 720, 576, true, 144, 1),
    AVID_ROW("AVdv", "dv50", 720, 576, true, 147, 1),
    AVID_ROW("AVmp", "mx5n", 720, 486, true, 160, 1),
    AVID_ROW("AVmp", "mx4n", 720, 486, true, 161, 1),
    AVID_ROW("AVmp", "mx3n", 720, 486, true, 162, 1),
    AVID_ROW("AVmp", "mx5p", 720, 576, true, 160, 1),
    AVID_ROW("AVmp", "mx4p", 720, 576, true, 161, 1),
    AVID_ROW("AVmp", "mx3p", 720, 576, true, 162, 1),
    AVID_ROW("AVin", "ai5q", 1280, 720, false, 3400, 6),
    AVID_ROW("AVin", "ai5p", 1280, 720, false, 3401, 6),
    AVID_ROW("AVin", "ai5q", 1280, 720, false, 3402, 6),
    AVID_ROW("AVin", "ai5p", 1280, 720, false, 3403, 6),
    AVID_ROW("AVin", "ai5p", 1280, 720, false, 3404, 6),
    AVID_ROW("AVin", "ai1q", 1280, 720, false, 3410, 6),
    AVID_ROW("AVin", "ai1p", 1280, 720, false, 3411, 6),
    AVID_ROW("AVin", "ai1q", 1280, 720, false, 3412, 6),
    AVID_ROW("AVin", "ai1p", 1280, 720, false, 3413, 6),
    AVID_ROW("AVin", "ai1p", 1280, 720, false, 3414, 6),
    AVID_ROW("AVin", "ai56", 1920, 1080, true, 3405, 4),
    AVID_ROW("AVin", "ai55", 1920, 1080, true, 3406, 4),
    AVID_ROW("AVin", "ai16", 1920, 1080, true, 3415, 4),
    AVID_ROW("AVin", "ai15", 1920, 1080, true, 3416, 4),
    AVID_ROW("AVin", "ai52", 1920, 1080, false, 3407, 5),
    AVID_ROW("AVin", "ai53", 1920, 1080, false, 3408, 5),
    AVID_ROW("AVin", "ai53", 1920, 1080, false, 3409, 5),
    AVID_ROW("AVin", "ai12", 1920, 1080, false, 3417, 5),
    AVID_ROW("AVin", "ai13", 1920, 1080, false, 3418, 5),
    AVID_ROW("AVin", "ai13", 1920, 1080, false, 3419, 5),
    {0, 0, 0, 0, false, 0, 0, 0}};

#undef AVID_ROW

CMpeg4AvidResolution::CMpeg4AvidResolution(int32_t compressionId, int32_t width, int32_t height,
                                           int32_t fieldCount, int32_t value1, int32_t value2)
    : CMpeg4Box(FourCharCode("ARES")), values{compressionId, width, height, fieldCount, value1, value2} {}

CMpeg4AvidResolution::CMpeg4AvidResolution(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("ARES")) {}

const CMpeg4AvidResolution::Profile* CMpeg4AvidResolution::FindProfile(int32_t compressionId, int32_t width,
                                                                       int32_t height, bool interlaced) {
    for (const Profile* row = Profiles; row->format != 0; row++) {
        if (row->compressionId == compressionId && row->width == width && row->height == height &&
            row->interlaced == interlaced) {
            return row;
        }
    }
    return nullptr;
}

int CMpeg4AvidResolution::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    if ((result = reader->Skip(8)) < 0) return result;
    if ((result = ReadInts(reader, values, 6)) < 0) return result;
    return reader->Skip(80);
}

int CMpeg4AvidResolution::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteFour(FourCharCode("ARES"))) < 0) return result;
    if ((result = writer->WriteFour(FourCharCode("0001"))) < 0) return result;
    if ((result = WriteInts(writer, values, 6)) < 0) return result;
    static const unsigned char zeros[80] = {};
    return writer->WriteBytes(zeros, sizeof zeros);
}

// --- frma, enda, terminator ---

CMpeg4AppleAudioFormat::CMpeg4AppleAudioFormat(uint32_t format)
    : CMpeg4Box(FourCharCode("frma")), format(format) {}

CMpeg4AppleAudioFormat::CMpeg4AppleAudioFormat(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("frma")), format(0) {}

int CMpeg4AppleAudioFormat::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    return result < 0 ? result : reader->ReadFour(&format);
}

int CMpeg4AppleAudioFormat::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    return result < 0 ? result : writer->WriteFour(format);
}

CMpeg4AppleAudioEndian::CMpeg4AppleAudioEndian(bool littleEndian)
    : CMpeg4Box(FourCharCode("enda")), littleEndian(littleEndian ? 1 : 0) {}

CMpeg4AppleAudioEndian::CMpeg4AppleAudioEndian(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("enda")), littleEndian(0) {}

int CMpeg4AppleAudioEndian::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    return result < 0 ? result : reader->ReadInt16(&littleEndian);
}

int CMpeg4AppleAudioEndian::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    return result < 0 ? result : writer->WriteInt16(static_cast<uint16_t>(littleEndian));
}

CMpeg4AppleAudioTerminator::CMpeg4AppleAudioTerminator() : CMpeg4Box(0) {}

CMpeg4AppleAudioTerminator::CMpeg4AppleAudioTerminator(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, 0) {}

// --- wave ---

CMpeg4AppleAudioDecompressionParams::CMpeg4AppleAudioDecompressionParams(uint32_t underlying)
    : CMpeg4Box(FourCharCode("wave")), format(new CMpeg4AppleAudioFormat(underlying)),
      terminator(new CMpeg4AppleAudioTerminator()) {}

CMpeg4AppleAudioDecompressionParams::CMpeg4AppleAudioDecompressionParams(uint32_t underlying,
                                                                         bool littleEndian)
    : CMpeg4AppleAudioDecompressionParams(underlying) {
    endian = new CMpeg4AppleAudioEndian(littleEndian);
}

CMpeg4AppleAudioDecompressionParams::CMpeg4AppleAudioDecompressionParams(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("wave")) {}

CMpeg4AppleAudioDecompressionParams::~CMpeg4AppleAudioDecompressionParams() {
    ReleaseReference(format);
    ReleaseReference(endian);
    ReleaseReference(esds);
    ReleaseReference(ac3);
    ReleaseReference(alac);
    ReleaseReference(ec3);
    ReleaseReference(terminator);
}

uint32_t CMpeg4AppleAudioDecompressionParams::GetSize() {
    uint32_t total = CMpeg4Box::GetSize();
    CMpeg4Box* children[] = {format, endian, esds, ac3, alac, ec3, terminator};
    for (CMpeg4Box* child : children) {
        if (child != nullptr) total += child->GetSize();
    }
    return total;
}

int CMpeg4AppleAudioDecompressionParams::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    return ReadAtomChildren(
        this, reader, "CMpeg4AppleAudioDecompressionParams",
        [this](int64_t at, uint32_t size, uint32_t type) -> CMpeg4Box* {
            switch (type) {
            case 0:
                return Swap(terminator, new CMpeg4AppleAudioTerminator(at, size));
            case FourCharCode("frma"):
                return Swap(format, new CMpeg4AppleAudioFormat(at, size));
            case FourCharCode("enda"):
                return Swap(endian, new CMpeg4AppleAudioEndian(at, size));
            case FourCharCode("esds"):
                return Swap(esds, new CMpeg4ElementaryStreamDescriptor(at, size));
            case FourCharCode("dac3"):
                return Swap(ac3, static_cast<CMpeg4Box*>(new CMpeg4OpaqueBox(at, size, type)));
            case FourCharCode("alac"):
                return Swap(alac, static_cast<CMpeg4Box*>(new CMpeg4AlacSpecificBox(at, size)));
            case FourCharCode("dec3"):
                return Swap(ec3, static_cast<CMpeg4Box*>(new CMpeg4OpaqueBox(at, size, type)));
            default:
                return nullptr;
            }
        });
}

int CMpeg4AppleAudioDecompressionParams::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    CMpeg4Box* children[] = {format, endian, esds, ac3, alac, ec3, terminator};
    for (CMpeg4Box* child : children) {
        if (child != nullptr && (result = child->Write(writer)) < 0) return result;
    }
    return result;
}

int CMpeg4AppleAudioDecompressionParams::GetByteOrder() const {
    if (endian == nullptr) return -1;
    return endian->GetLittleEndian() != 0 ? CBinary::LittleEndian : CBinary::BigEndian;
}

uint32_t CMpeg4AppleAudioDecompressionParams::GetFormat() const {
    return format != nullptr ? format->GetFormat() : 0;
}

CMpeg4ElementaryStreamDescriptor* CMpeg4AppleAudioDecompressionParams::GetElementaryStreamDescriptor() const {
    return AddReference(esds);
}

void CMpeg4AppleAudioDecompressionParams::SetElementaryStreamDescriptor(
    CMpeg4ElementaryStreamDescriptor* value) {
    Swap(esds, AddReference(value));
}

// --- chan ---

CMpeg4AppleAudioChannelLayout::CMpeg4AppleAudioChannelLayout() : CMpeg4FullBox(FourCharCode("chan"), 0, 0) {}

CMpeg4AppleAudioChannelLayout::CMpeg4AppleAudioChannelLayout(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("chan")) {}

CMpeg4AppleAudioChannelLayout::~CMpeg4AppleAudioChannelLayout() {
    free(layout);
}

size_t CMpeg4AppleAudioChannelLayout::RecordBytes(uint32_t descriptions) {
    return offsetof(AudioChannelLayout, mChannelDescriptions) +
           sizeof(AudioChannelDescription) * (descriptions < 1 ? 1 : descriptions);
}

uint32_t CMpeg4AppleAudioChannelLayout::GetSize() {
    uint32_t count = layout != nullptr ? layout->mNumberChannelDescriptions : 0;
    return CMpeg4FullBox::GetSize() + (count < 2 ? 32 : 12 + 20 * count);
}

int CMpeg4AppleAudioChannelLayout::SetAudioChannelLayout(const AudioChannelLayout* value) {
    free(layout);
    layout = nullptr;
    if (value == nullptr) return 0;
    size_t bytes = RecordBytes(value->mNumberChannelDescriptions);
    layout = static_cast<AudioChannelLayout*>(calloc(1, bytes));
    memcpy(layout, value,
           offsetof(AudioChannelLayout, mChannelDescriptions) +
               sizeof(AudioChannelDescription) * value->mNumberChannelDescriptions);
    return 0;
}

int CMpeg4AppleAudioChannelLayout::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    int64_t rest = GetRemaining(reader);
    if (rest < 12) return RESULT_END_OF_STREAM;
    uint32_t tag = 0;
    uint32_t bitmap = 0;
    uint32_t count = 0;
    if ((result = reader->ReadInt32(&tag)) < 0) return result;
    if ((result = reader->ReadInt32(&bitmap)) < 0) return result;
    if ((result = reader->ReadInt32(&count)) < 0) return result;
    // Every description takes 20 bytes of the atom.
    if (static_cast<int64_t>(count) * 20 > rest - 12) return RESULT_END_OF_STREAM;
    free(layout);
    layout = static_cast<AudioChannelLayout*>(calloc(1, RecordBytes(count)));
    layout->mChannelLayoutTag = tag;
    layout->mChannelBitmap = bitmap;
    layout->mNumberChannelDescriptions = count;
    for (uint32_t i = 0; i < count; i++) {
        AudioChannelDescription& description = layout->mChannelDescriptions[i];
        if ((result = reader->ReadInt32(&description.mChannelLabel)) < 0) return result;
        if ((result = reader->ReadInt32(&description.mChannelFlags)) < 0) return result;
        for (float& coordinate : description.mCoordinates) {
            if ((result = reader->ReadFloat32(&coordinate)) < 0) return result;
        }
    }
    return reader->Seek(GetNextPosition(), CStream::Begin);
}

int CMpeg4AppleAudioChannelLayout::Write(CBinaryWriter* writer) {
    if (layout == nullptr) {
        Console::SystemLog(1, "CMpeg4AppleAudioChannelLayout::Write: channel layout was not initialized\n");
        return RESULT_NULL_POINTER;
    }
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    uint32_t count = layout->mNumberChannelDescriptions;
    if ((result = writer->WriteInt32(layout->mChannelLayoutTag)) < 0) return result;
    if ((result = writer->WriteInt32(layout->mChannelBitmap)) < 0) return result;
    if ((result = writer->WriteInt32(count)) < 0) return result;
    for (uint32_t i = 0; i < count; i++) {
        const AudioChannelDescription& description = layout->mChannelDescriptions[i];
        if ((result = writer->WriteInt32(description.mChannelLabel)) < 0) return result;
        if ((result = writer->WriteInt32(description.mChannelFlags)) < 0) return result;
        for (float coordinate : description.mCoordinates) {
            if ((result = writer->WriteFloat32(coordinate)) < 0) return result;
        }
    }
    if (count == 0) {
        static const unsigned char zeros[20] = {};
        result = writer->WriteBytes(zeros, sizeof zeros);
    }
    return result;
}

// --- absd ---

CMpeg4AppleAudioStreamBasicDescription::CMpeg4AppleAudioStreamBasicDescription(int64_t position,
                                                                               uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("absd")) {}

int CMpeg4AppleAudioStreamBasicDescription::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    if ((result = reader->ReadFloat64(&sampleRate)) < 0) return result;
    for (uint32_t& word : words) {
        if ((result = reader->ReadInt32(&word)) < 0) return result;
    }
    return result;
}

int CMpeg4AppleAudioStreamBasicDescription::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteFloat64(sampleRate)) < 0) return result;
    for (uint32_t word : words) {
        if ((result = writer->WriteInt32(word)) < 0) return result;
    }
    return result;
}

// --- load ---

CMpeg4AppleTrackLoadSettings::CMpeg4AppleTrackLoadSettings() : CMpeg4Box(FourCharCode("load")) {}

CMpeg4AppleTrackLoadSettings::CMpeg4AppleTrackLoadSettings(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("load")) {}

int CMpeg4AppleTrackLoadSettings::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    return result < 0 ? result : ReadInts(reader, words, 4);
}

int CMpeg4AppleTrackLoadSettings::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    return result < 0 ? result : WriteInts(writer, words, 4);
}

// --- tapt ---

CMpeg4AppleTrackApertureDimensions::CMpeg4AppleTrackApertureDimensions(uint32_t type)
    : CMpeg4FullBox(type, 0, 0) {}

CMpeg4AppleTrackApertureDimensions::CMpeg4AppleTrackApertureDimensions(int64_t position, uint32_t size,
                                                                       uint32_t type)
    : CMpeg4FullBox(position, size, type) {}

int CMpeg4AppleTrackApertureDimensions::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    if ((result = reader->ReadInt32(&width)) < 0) return result;
    return reader->ReadInt32(&height);
}

int CMpeg4AppleTrackApertureDimensions::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteInt32(width)) < 0) return result;
    return writer->WriteInt32(height);
}

CMpeg4AppleTrackApertureMode::CMpeg4AppleTrackApertureMode() : CMpeg4Box(FourCharCode("tapt")) {
    dimensions[0] = new CMpeg4AppleTrackApertureDimensions(FourCharCode("clef"));
    dimensions[1] = new CMpeg4AppleTrackApertureDimensions(FourCharCode("prof"));
    dimensions[2] = new CMpeg4AppleTrackApertureDimensions(FourCharCode("enof"));
}

CMpeg4AppleTrackApertureMode::CMpeg4AppleTrackApertureMode(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("tapt")) {}

CMpeg4AppleTrackApertureMode::~CMpeg4AppleTrackApertureMode() {
    for (auto* child : dimensions)
        ReleaseReference(child);
}

uint32_t CMpeg4AppleTrackApertureMode::GetSize() {
    uint32_t total = CMpeg4Box::GetSize();
    for (auto* child : dimensions) {
        if (child != nullptr) total += child->GetSize();
    }
    return total;
}

int CMpeg4AppleTrackApertureMode::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    return ReadAtomChildren(this, reader, "CMpeg4AppleTrackApertureMode",
                            [this](int64_t at, uint32_t size, uint32_t type) -> CMpeg4Box* {
                                int slot = type == FourCharCode("clef")   ? 0
                                           : type == FourCharCode("prof") ? 1
                                           : type == FourCharCode("enof") ? 2
                                                                          : -1;
                                if (slot < 0) return nullptr;
                                return Swap(dimensions[slot],
                                            new CMpeg4AppleTrackApertureDimensions(at, size, type));
                            });
}

int CMpeg4AppleTrackApertureMode::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    for (auto* child : dimensions) {
        if (child != nullptr && (result = child->Write(writer)) < 0) return result;
    }
    return result;
}

} // namespace Orvelle::Kiv
