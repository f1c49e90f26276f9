#include "Media/Jpeg2000/CJpeg2000SizeMarker.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// Rsiz, eight 32-bit sizes and offsets, Csiz.
constexpr int kFixedBytes = 2 + 8 * 4 + 2;

} // namespace

CJpeg2000SizeMarker::CJpeg2000SizeMarker() : CObject(TypeId) {}

int CJpeg2000SizeMarker::SetRsiz(unsigned short value) {
    rsiz = value;
    return 0;
}

int CJpeg2000SizeMarker::SetXsiz(unsigned int value) {
    xsiz = value;
    return 0;
}

int CJpeg2000SizeMarker::SetYsiz(unsigned int value) {
    ysiz = value;
    return 0;
}

int CJpeg2000SizeMarker::SetXOsiz(unsigned int value) {
    xosiz = value;
    return 0;
}

int CJpeg2000SizeMarker::SetYOsiz(unsigned int value) {
    yosiz = value;
    return 0;
}

int CJpeg2000SizeMarker::SetXTsiz(unsigned int value) {
    xtsiz = value;
    return 0;
}

int CJpeg2000SizeMarker::SetYTsiz(unsigned int value) {
    ytsiz = value;
    return 0;
}

int CJpeg2000SizeMarker::SetXTOsiz(unsigned int value) {
    xtosiz = value;
    return 0;
}

int CJpeg2000SizeMarker::SetYTOsiz(unsigned int value) {
    ytosiz = value;
    return 0;
}

int CJpeg2000SizeMarker::SetCsiz(unsigned short value) {
    if (value > MaxComponents) return RESULT_ARGUMENT_OUT_OF_RANGE;
    csiz = value;
    return 0;
}

int CJpeg2000SizeMarker::GetComponent(int index, _Component& component) const {
    if (index < 0 || index >= csiz) return RESULT_ARGUMENT_OUT_OF_RANGE;
    component = components[index];
    return 0;
}

int CJpeg2000SizeMarker::SetComponent(int index, _Component component) {
    if (index < 0 || index >= csiz) return RESULT_ARGUMENT_OUT_OF_RANGE;
    components[index] = component;
    return 0;
}

int CJpeg2000SizeMarker::GetDecoderSpecificInfo(CByteArray*& bytes) {
    RObject<CByteArray> array(new CByteArray(kFixedBytes + 3 * csiz));
    RObject<CMemoryStream> stream(new CMemoryStream(array.ObjectPointer()));
    CBinaryWriter writer(stream, CBinary::BigEndian);
    const int result = Write(&writer);
    if (result < 0) return result;
    bytes = array.SafeAcquire();
    return 0;
}

int CJpeg2000SizeMarker::SetDecoderSpecificInfo(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMemoryStream> stream(new CMemoryStream(bytes));
    CBinaryReader reader(stream, CBinary::BigEndian);
    return Read(&reader, static_cast<unsigned short>(bytes->GetLength()));
}

int CJpeg2000SizeMarker::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteInt16(rsiz);
    for (const unsigned int value : {xsiz, ysiz, xosiz, yosiz, xtsiz, ytsiz, xtosiz, ytosiz})
        if (result >= 0) result = writer->WriteInt32(value);
    if (result >= 0) result = writer->WriteInt16(csiz);
    for (int i = 0; i < csiz && result >= 0; i++) {
        result = writer->WriteByte(components[i].Ssiz);
        if (result >= 0) result = writer->WriteByte(components[i].XRsiz);
        if (result >= 0) result = writer->WriteByte(components[i].YRsiz);
    }
    return result < 0 ? result : 0;
}

int CJpeg2000SizeMarker::Read(CBinaryReader* reader, unsigned short) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadInt16(&rsiz);
    for (unsigned int* value : {&xsiz, &ysiz, &xosiz, &yosiz, &xtsiz, &ytsiz, &xtosiz, &ytosiz})
        if (result >= 0) result = reader->ReadInt32(value);
    if (result < 0) return result;
    uint16_t count = 0;
    if ((result = reader->ReadInt16(&count)) < 0) return result;
    if (count > MaxComponents) {
        Console::SystemLog(5, "CJpeg2000SizeMarker::Read: Csiz > MAX_JPEG2000_COMPONENTS\n");
        return RESULT_NOT_SUPPORTED;
    }
    csiz = count;
    for (int i = 0; i < csiz; i++) {
        _Component component;
        if ((result = reader->ReadByte(&component.Ssiz)) < 0) return result;
        if ((result = reader->ReadByte(&component.XRsiz)) < 0) return result;
        if ((result = reader->ReadByte(&component.YRsiz)) < 0) return result;
        components[i] = component;
    }
    return 0;
}

} // namespace Orvelle::Kiv
