#include "Media/Pavo/CPavoTrack.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CList.h"
#include "Media/Pavo/CPavoParameter.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CPavoTrack::CPavoTrack(uint32_t kind, uint32_t format)
    : CObject(kind), format(format), parameters(new CList<CPavoParameter>()) {}

CPavoTrack::~CPavoTrack() {
    parameters->Release();
}

int CPavoTrack::GetParameterCount() const {
    return parameters->GetCount();
}

CPavoParameter* CPavoTrack::GetParameter(int index) const {
    return parameters->Get(index);
}

CPavoParameter* CPavoTrack::GetParameter(const char* name) const {
    return CPavoParameter::Find(parameters, name);
}

int CPavoTrack::AddParameter(CPavoParameter* parameter) {
    if (parameter == nullptr) return RESULT_ARGUMENT_NULL;
    parameters->Add(parameter);
    return 0;
}

int CPavoTrack::SetOffset(double value) {
    offset = value;
    return 0;
}

int CPavoTrack::SetDuration(double value) {
    duration = value;
    return 0;
}

uint32_t CPavoTrack::GetSequence() {
    return sequence++;
}

int CPavoTrack::SetVersion(int value) {
    if (value < MinimumVersion || value > MaximumVersion) return RESULT_ARGUMENT_OUT_OF_RANGE;
    version = value;
    return 0;
}

int CPavoTrack::SetTrackNumber(unsigned char value) {
    trackNumber = value;
    return 0;
}

int CPavoTrack::GetSize() const {
    if (version < 2) return 8;
    return 12 + CPavoParameter::GetSize(parameters) + (version >= 4 ? 16 : 0);
}

int CPavoTrack::Read(CBinaryReader* reader) {
    return ReadTail(reader);
}

int CPavoTrack::Write(CBinaryWriter* writer) {
    const int result = WriteHead(writer);
    return result < 0 ? result : WriteTail(writer);
}

int CPavoTrack::WriteHead(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = writer->WriteFour(GetKind());
    return result < 0 ? result : writer->WriteFour(format);
}

int CPavoTrack::ReadTail(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = 0;
    if (version >= 2 && (result = CPavoParameter::ReadList(reader, parameters)) < 0) return result;
    if (version >= 4) {
        if ((result = reader->ReadFloat64(&offset)) < 0) return result;
        if ((result = reader->ReadFloat64(&duration)) < 0) return result;
    }
    return 0;
}

int CPavoTrack::WriteTail(CBinaryWriter* writer) {
    int result = 0;
    if (version >= 2 && (result = CPavoParameter::WriteList(writer, parameters)) < 0) return result;
    if (version >= 4) {
        if ((result = writer->WriteFloat64(offset)) < 0) return result;
        if ((result = writer->WriteFloat64(duration)) < 0) return result;
    }
    return 0;
}

// --- video

CPavoVideoTrack::CPavoVideoTrack(uint32_t format) : CPavoTrack(VideoKind, format) {}

CPavoVideoTrack::CPavoVideoTrack(uint32_t format, int32_t width, int32_t height, float horizontal,
                                 float vertical, double rate, FieldOrder fieldOrder)
    : CPavoTrack(VideoKind, format), width(width), height(height), horizontal(horizontal), vertical(vertical),
      rate(rate), fieldOrder(fieldOrder) {}

int CPavoVideoTrack::GetSize() const {
    return CPavoTrack::GetSize() + 28;
}

int CPavoVideoTrack::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int32_t order = 0;
    int result = 0;
    if ((result = reader->ReadInt32(&width)) < 0 || (result = reader->ReadInt32(&height)) < 0 ||
        (result = reader->ReadFloat32(&horizontal)) < 0 || (result = reader->ReadFloat32(&vertical)) < 0 ||
        (result = reader->ReadFloat64(&rate)) < 0 || (result = reader->ReadInt32(&order)) < 0)
        return result;
    fieldOrder = static_cast<FieldOrder>(order);
    return ReadTail(reader);
}

int CPavoVideoTrack::Write(CBinaryWriter* writer) {
    int result = 0;
    if ((result = WriteHead(writer)) < 0 || (result = writer->WriteInt32(static_cast<uint32_t>(width))) < 0 ||
        (result = writer->WriteInt32(static_cast<uint32_t>(height))) < 0 ||
        (result = writer->WriteFloat32(horizontal)) < 0 || (result = writer->WriteFloat32(vertical)) < 0 ||
        (result = writer->WriteFloat64(rate)) < 0 ||
        (result = writer->WriteInt32(static_cast<uint32_t>(fieldOrder))) < 0)
        return result;
    return WriteTail(writer);
}

// --- audio

CPavoAudioTrack::CPavoAudioTrack(uint32_t format) : CPavoTrack(AudioKind, format) {}

CPavoAudioTrack::CPavoAudioTrack(uint32_t format, int32_t channels, int32_t bitsPerSample,
                                 int32_t bytesPerSample, double rate)
    : CPavoTrack(AudioKind, format), channels(channels), bitsPerSample(bitsPerSample),
      bytesPerSample(bytesPerSample), rate(rate) {}

int CPavoAudioTrack::GetSize() const {
    return CPavoTrack::GetSize() + 20;
}

int CPavoAudioTrack::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = 0;
    if ((result = reader->ReadInt32(&channels)) < 0 || (result = reader->ReadInt32(&bitsPerSample)) < 0 ||
        (result = reader->ReadInt32(&bytesPerSample)) < 0 || (result = reader->ReadFloat64(&rate)) < 0)
        return result;
    return ReadTail(reader);
}

int CPavoAudioTrack::Write(CBinaryWriter* writer) {
    int result = 0;
    if ((result = WriteHead(writer)) < 0 ||
        (result = writer->WriteInt32(static_cast<uint32_t>(channels))) < 0 ||
        (result = writer->WriteInt32(static_cast<uint32_t>(bitsPerSample))) < 0 ||
        (result = writer->WriteInt32(static_cast<uint32_t>(bytesPerSample))) < 0 ||
        (result = writer->WriteFloat64(rate)) < 0)
        return result;
    return WriteTail(writer);
}

// --- metadata

CPavoMetaTrack::CPavoMetaTrack(uint32_t format) : CPavoTrack(MetaKind, format) {}

} // namespace Orvelle::Kiv
