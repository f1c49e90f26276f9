#include "Media/Mpeg4/CMpeg4AlacSpecificBox.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// Cookies are small: a box claiming more is not read into memory.
constexpr int64_t MaximumCookie = 0xFFFF;

} // namespace

CMpeg4AlacSpecificBox::CMpeg4AlacSpecificBox() : CMpeg4Box(TypeId) {}

CMpeg4AlacSpecificBox::CMpeg4AlacSpecificBox(int64_t position, uint32_t size, uint32_t type)
    : CMpeg4Box(position, size, type) {}

int CMpeg4AlacSpecificBox::GetDecoderSpecificInfo(CByteArray*& out) const {
    const int length = ConfigurationLength + (layoutId != 0 ? LayoutLength : 0);
    RObject<CByteArray> bytes(new CByteArray(length));
    RObject<CMemoryStream> stream(new CMemoryStream(bytes.ObjectPointer()));
    RObject<CBinaryWriter> writer(new CBinaryWriter(stream.ObjectPointer(), CBinary::BigEndian));
    int result = writer->WriteInt32(frameLength);
    for (uint8_t value :
         {compatibleVersion, bitDepth, historyMultiplier, initialHistory, parameterLimit, channels})
        if (result >= 0) result = writer->WriteByte(value);
    if (result >= 0) result = writer->WriteInt16(maximumRun);
    for (uint32_t value : {maximumFrameBytes, averageBitRate, sampleRate})
        if (result >= 0) result = writer->WriteInt32(value);
    if (layoutId != 0)
        for (uint32_t value : {layoutSize, layoutId, layoutVersion, layoutTag, reserved[0], reserved[1]})
            if (result >= 0) result = writer->WriteInt32(value);
    if (result < 0) return result;
    out = bytes.SafeAcquire();
    return 0;
}

int CMpeg4AlacSpecificBox::SetDecoderSpecificInfo(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMemoryStream> stream(new CMemoryStream(bytes));
    RObject<CBinaryReader> reader(new CBinaryReader(stream.ObjectPointer(), CBinary::BigEndian));
    uint32_t length = 0, maxBytes = 0, bitRate = 0, rate = 0;
    uint8_t small[6] = {};
    uint16_t run = 0;
    int result = reader->ReadInt32(&length);
    for (uint8_t& value : small)
        if (result >= 0) result = reader->ReadByte(&value);
    if (result >= 0) result = reader->ReadInt16(&run);
    if (result >= 0) result = reader->ReadInt32(&maxBytes);
    if (result >= 0) result = reader->ReadInt32(&bitRate);
    if (result >= 0) result = reader->ReadInt32(&rate);
    if (result < 0) return result;
    frameLength = length;
    compatibleVersion = small[0];
    bitDepth = small[1];
    historyMultiplier = small[2];
    initialHistory = small[3];
    parameterLimit = small[4];
    channels = small[5];
    maximumRun = run;
    maximumFrameBytes = maxBytes;
    averageBitRate = bitRate;
    sampleRate = rate;
    if (bytes->length < ConfigurationLength + LayoutLength) return 0;
    uint32_t layout[6] = {};
    for (uint32_t& value : layout)
        if ((result = reader->ReadInt32(&value)) < 0) return result;
    layoutSize = layout[0];
    layoutId = layout[1];
    layoutVersion = layout[2];
    layoutTag = layout[3];
    reserved[0] = layout[4];
    reserved[1] = layout[5];
    return 0;
}

uint32_t CMpeg4AlacSpecificBox::GetSize() {
    return 8 + 4 + ConfigurationLength + (layoutId != 0 ? LayoutLength : 0);
}

int CMpeg4AlacSpecificBox::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    uint32_t versionAndFlags = 0;
    if ((result = reader->ReadInt32(&versionAndFlags)) < 0) return result;
    const int64_t rest = GetRemaining(reader);
    if (rest < 0 || rest > MaximumCookie) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> cookie(new CByteArray(static_cast<int>(rest)));
    if (rest > 0 && (result = reader->ReadBytes(cookie->GetData(), static_cast<int>(rest))) < 0)
        return result;
    return SetDecoderSpecificInfo(cookie.ObjectPointer());
}

int CMpeg4AlacSpecificBox::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteInt32(0)) < 0) return result;
    CByteArray* raw = nullptr;
    if ((result = GetDecoderSpecificInfo(raw)) < 0) return result;
    RObject<CByteArray> cookie(raw);
    result = writer->WriteBytes(cookie->GetData(), cookie->GetLength());
    return result < 0 ? result : 0;
}

} // namespace Orvelle::Kiv
