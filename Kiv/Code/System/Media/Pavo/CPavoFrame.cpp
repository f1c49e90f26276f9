#include "Media/Pavo/CPavoFrame.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CList.h"
#include "Media/Pavo/CPavoParameter.h"
#include "Media/Pavo/CPavoTrack.h"
#include "RObject.h"
#include "Result.h"

#include <cmath>

namespace Orvelle::Kiv {

namespace {

// The time code of a frame read from a track of that rate: the rate in
// hundredths and its ceiling as frames per second. A damaged or missing
// rate gives a time code that only keeps its digits.
CTimeCode PavoTimeCode(double rate, bool dropFrame) {
    if (!(rate > 0 && rate < 1.0e6)) return CTimeCode(0, 100, 0, dropFrame);
    return CTimeCode(static_cast<int64_t>(std::trunc(100.0 * rate)), 100, static_cast<int>(std::ceil(rate)),
                     dropFrame);
}

} // namespace

CPavoFrame::CPavoFrame(CPavoTrack* track)
    : CObject(track != nullptr ? track->GetKind() : 0), track(AddReference(track)) {}

CPavoFrame::CPavoFrame(CPavoTrack* track, double displayTime, double decodeTime, double duration,
                       int32_t length)
    : CPavoFrame(track) {
    this->displayTime = displayTime;
    this->decodeTime = decodeTime;
    this->duration = duration;
    this->length = length;
}

CPavoFrame::~CPavoFrame() {
    ReleaseReference(track);
    ReleaseReference(buffer);
    ReleaseReference(parameters);
}

CByteArray* CPavoFrame::GetBuffer() const {
    return AddReference(buffer);
}

int CPavoFrame::SetBuffer(CByteArray* value) {
    AddReference(value);
    ReleaseReference(buffer);
    buffer = value;
    return 0;
}

int CPavoFrame::GetParameterCount() const {
    return parameters != nullptr ? parameters->GetCount() : 0;
}

CPavoParameter* CPavoFrame::GetParameter(int index) const {
    return parameters != nullptr ? parameters->Get(index) : nullptr;
}

CPavoParameter* CPavoFrame::GetParameter(const char* name) const {
    return parameters != nullptr ? CPavoParameter::Find(parameters, name) : nullptr;
}

int CPavoFrame::AddParameter(CPavoParameter* parameter) {
    if (parameter == nullptr) return RESULT_ARGUMENT_NULL;
    if (parameters == nullptr) parameters = new CList<CPavoParameter>();
    parameters->Add(parameter);
    return 0;
}

CPavoTrack* CPavoFrame::GetTrack() const {
    return AddReference(track);
}

unsigned char CPavoFrame::GetTrackNumber() const {
    return track != nullptr ? track->GetTrackNumber() : CPavoTrack::Unnumbered;
}

int CPavoFrame::GetTrackVersion() const {
    return track != nullptr ? track->GetVersion() : CPavoTrack::MinimumVersion;
}

int CPavoFrame::GetSize() const {
    if (GetTrackVersion() < 2) return 41;
    return 45 + (parameters != nullptr ? CPavoParameter::GetSize(parameters) : 0);
}

int CPavoFrame::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    if (track == nullptr) return RESULT_NULL_POINTER;
    uint32_t format = 0;
    int result = reader->ReadFour(&format);
    if (result < 0) return result;
    if (format != track->GetFormat()) return RESULT_ERROR;
    uint32_t sequence = 0;
    if ((result = reader->ReadInt32(&sequence)) < 0 || (result = reader->ReadFloat64(&displayTime)) < 0 ||
        (result = reader->ReadFloat64(&decodeTime)) < 0 || (result = reader->ReadFloat64(&duration)) < 0)
        return result;
    if (track->GetVersion() >= 2 && (result = ReadParameters(reader)) < 0) return result;
    int32_t read = 0;
    if ((result = reader->ReadInt32(&read)) < 0) return result;
    // A negative payload length means nothing: the file is damaged.
    if (read < 0) return RESULT_FORMAT_ERROR;
    length = read;
    if ((result = ReadFields(reader)) < 0) return result;
    position = reader->GetPosition();
    if (position < 0) return static_cast<int>(position);
    if (buffer == nullptr) return 0;
    if (buffer->length < length) return RESULT_INDEX_OUT_OF_RANGE;
    if (length == 0) return 0;
    return reader->ReadBytes(buffer->GetData(), length) < 0 ? RESULT_END_OF_STREAM : 0;
}

int CPavoFrame::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    if (track == nullptr) return RESULT_NULL_POINTER;
    int result = 0;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(GetSize()))) < 0 ||
        (result = writer->WriteByte(track->GetTrackNumber())) < 0 ||
        (result = writer->WriteFour(track->GetKind())) < 0 ||
        (result = writer->WriteFour(track->GetFormat())) < 0 ||
        (result = writer->WriteInt32(track->GetSequence())) < 0 ||
        (result = writer->WriteFloat64(displayTime)) < 0 || (result = writer->WriteFloat64(decodeTime)) < 0 ||
        (result = writer->WriteFloat64(duration)) < 0)
        return result;
    if (track->GetVersion() >= 2) {
        result =
            parameters != nullptr ? CPavoParameter::WriteList(writer, parameters) : writer->WriteInt32(0u);
        if (result < 0) return result;
    }
    if ((result = writer->WriteInt32(static_cast<uint32_t>(length))) < 0) return result;
    if ((result = WriteFields(writer)) < 0) return result;
    position = writer->GetPosition();
    if (buffer == nullptr) return 0;
    if (length < 0 || buffer->length < length) return RESULT_INDEX_OUT_OF_RANGE;
    if (length == 0) return 0;
    result = writer->WriteBytes(buffer->GetData(), length);
    return result < 0 ? result : 0;
}

int CPavoFrame::ReadParameters(CBinaryReader* reader) {
    if (parameters != nullptr) parameters->Clear();
    int32_t count = 0;
    int result = reader->ReadInt32(&count);
    if (result < 0) return result;
    // Most frames have none: their list is never made.
    for (int32_t i = 0; i < count; i++) {
        RObject<CPavoParameter> parameter(new CPavoParameter());
        if ((result = parameter->Read(reader)) < 0) return result;
        AddParameter(parameter);
    }
    return 0;
}

int CPavoFrame::ReadFields(CBinaryReader*) {
    return 0;
}

int CPavoFrame::WriteFields(CBinaryWriter*) {
    return 0;
}

// --- video

CPavoVideoFrame::CPavoVideoFrame(CPavoTrack* track) : CPavoFrame(track) {}

CPavoVideoFrame::CPavoVideoFrame(CPavoTrack* track, PictureType pictureType, double displayTime,
                                 double decodeTime, double duration, int32_t length)
    : CPavoFrame(track, displayTime, decodeTime, duration, length), pictureType(pictureType) {}

int CPavoVideoFrame::GetSize() const {
    return CPavoFrame::GetSize() + 8;
}

int CPavoVideoFrame::SetTimeCode(const CTimeCode& value) {
    timeCode = value;
    return 0;
}

int CPavoVideoFrame::ReadFields(CBinaryReader* reader) {
    uint32_t type = 0;
    unsigned char time[4];
    int result = reader->ReadFour(&type);
    if (result < 0 || (result = reader->ReadBytes(time, 4)) < 0) return result;
    pictureType = static_cast<PictureType>(type);
    timeCode = PavoTimeCode(track->GetRate(), (time[3] & 0x80) != 0);
    const CTimeCode::TimeCodeTime digits = {time[0], time[1], time[2], static_cast<uint8_t>(time[3] & 0x7F)};
    return timeCode.FromTime(&digits);
}

int CPavoVideoFrame::WriteFields(CBinaryWriter* writer) {
    int result = writer->WriteFour(static_cast<uint32_t>(pictureType));
    if (result < 0) return result;
    CTimeCode copy = timeCode;
    // The digits follow from the frame count.
    copy.FramesToTime();
    const unsigned char time[4] = {
        copy.GetHours(), copy.GetMinutes(), copy.GetSeconds(),
        static_cast<unsigned char>(copy.GetFrames() | (copy.IsDropFrame() ? 0x80 : 0))};
    return writer->WriteBytes(time, 4);
}

// --- audio

CPavoAudioFrame::CPavoAudioFrame(CPavoTrack* track) : CPavoFrame(track) {}

CPavoAudioFrame::CPavoAudioFrame(CPavoTrack* track, int32_t packets, int32_t samples, double displayTime,
                                 double decodeTime, double duration, int32_t length)
    : CPavoFrame(track, displayTime, decodeTime, duration, length), packets(packets), samples(samples) {}

int CPavoAudioFrame::GetSize() const {
    return CPavoFrame::GetSize() + 8;
}

int CPavoAudioFrame::ReadFields(CBinaryReader* reader) {
    int result = reader->ReadInt32(&packets);
    return result < 0 ? result : reader->ReadInt32(&samples);
}

int CPavoAudioFrame::WriteFields(CBinaryWriter* writer) {
    int result = writer->WriteInt32(static_cast<uint32_t>(packets));
    return result < 0 ? result : writer->WriteInt32(static_cast<uint32_t>(samples));
}

} // namespace Orvelle::Kiv
