#include "Media/Mpeg2/CMpeg2DvdSubstream.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMpeg2DvdSubstream::CMpeg2DvdSubstream(unsigned char id, uint32_t type) : CObject(type), id(id) {}

CMpeg2DvdSubstream::~CMpeg2DvdSubstream() = default;

int CMpeg2DvdSubstream::GetLength() {
    return 1;
}

int CMpeg2DvdSubstream::Read(CBinaryReader* reader) {
    return reader != nullptr ? RESULT_OK : RESULT_ARGUMENT_NULL;
}

int CMpeg2DvdSubstream::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteByte(id);
    return result < 0 ? result : RESULT_OK;
}

int CMpeg2DvdSubstream::GetFrameOffset() {
    return 0;
}

CMpeg2DvdAudioSubstream::CMpeg2DvdAudioSubstream(unsigned char id, uint32_t type)
    : CMpeg2DvdSubstream(id, type) {}

CMpeg2DvdAudioSubstream::~CMpeg2DvdAudioSubstream() = default;

int CMpeg2DvdAudioSubstream::GetLength() {
    return 4;
}

int CMpeg2DvdAudioSubstream::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadByte(&frameCount);
    if (result < 0) return result;
    result = reader->ReadInt16(&firstAccessUnitPointer);
    return result < 0 ? result : RESULT_OK;
}

int CMpeg2DvdAudioSubstream::Write(CBinaryWriter* writer) {
    int result = CMpeg2DvdSubstream::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteByte(frameCount)) < 0) return result;
    if ((result = writer->WriteInt16(firstAccessUnitPointer)) < 0) return result;
    return RESULT_OK;
}

int CMpeg2DvdAudioSubstream::GetFrameOffset() {
    return static_cast<int>(firstAccessUnitPointer) - 1;
}

CMpeg2DvdAc3Substream::CMpeg2DvdAc3Substream(unsigned char id)
    : CMpeg2DvdAudioSubstream(id, FourCharCode("ac3 ")) {}

CMpeg2DvdDtsSubstream::CMpeg2DvdDtsSubstream(unsigned char id)
    : CMpeg2DvdAudioSubstream(id, FourCharCode("dts ")) {}

CMpeg2DvdPcmSubstream::CMpeg2DvdPcmSubstream(unsigned char id)
    : CMpeg2DvdAudioSubstream(id, FourCharCode("pcm ")) {}

int CMpeg2DvdPcmSubstream::GetLength() {
    return 7;
}

int CMpeg2DvdPcmSubstream::Read(CBinaryReader* reader) {
    int result = CMpeg2DvdAudioSubstream::Read(reader);
    if (result < 0) return result;
    result = reader->ReadBytes(header, 3);
    return result < 0 ? result : RESULT_OK;
}

int CMpeg2DvdPcmSubstream::Write(CBinaryWriter* writer) {
    int result = CMpeg2DvdAudioSubstream::Write(writer);
    if (result < 0) return result;
    result = writer->WriteBytes(header, 3);
    return result < 0 ? result : RESULT_OK;
}

int CMpeg2DvdPcmSubstream::GetBitsPerSample() const {
    const int quantization = header[1] >> 6;
    return quantization == 3 ? 0 : 16 + 4 * quantization;
}

int CMpeg2DvdPcmSubstream::GetSampleRate() const {
    switch (header[1] >> 4 & 3) {
    case 0:
        return 48000;
    case 1:
        return 96000;
    default:
        return 0;
    }
}

int CMpeg2DvdPcmSubstream::GetSamplesPerFrame() const {
    return GetSampleRate() / 600;
}

int CMpeg2DvdPcmSubstream::GetFrameOffset() {
    return static_cast<int>(GetFirstAccessUnitPointer()) - 4;
}

} // namespace Orvelle::Kiv
