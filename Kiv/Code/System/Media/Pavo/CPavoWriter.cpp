#include "Media/Pavo/CPavoWriter.h"

#include "CBinaryWriter.h"
#include "CList.h"
#include "Media/Pavo/CPavoFrame.h"
#include "Media/Pavo/CPavoParameter.h"
#include "Media/Pavo/CPavoTrack.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

int PavoClampVersion(int version) {
    if (version < CPavoTrack::MinimumVersion) return CPavoTrack::MinimumVersion;
    if (version > CPavoTrack::MaximumVersion) return CPavoTrack::MaximumVersion;
    return version;
}

} // namespace

CPavoWriter::CPavoWriter(int version)
    : CObject(0), version(PavoClampVersion(version)), tracks(new CList<CPavoTrack>()),
      parameters(new CList<CPavoParameter>()) {}

CPavoWriter::~CPavoWriter() {
    tracks->Release();
    parameters->Release();
}

int CPavoWriter::GetTrackCount() const {
    return tracks->GetCount();
}

int CPavoWriter::AddTrack(CPavoTrack* track) {
    if (track == nullptr) return RESULT_ARGUMENT_NULL;
    if (tracks->GetCount() >= 255) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int result = track->SetVersion(version);
    if (result < 0) return result;
    track->SetTrackNumber(static_cast<unsigned char>(tracks->GetCount()));
    tracks->Add(track);
    return 0;
}

int CPavoWriter::AddParameter(CPavoParameter* parameter) {
    if (parameter == nullptr) return RESULT_ARGUMENT_NULL;
    parameters->Add(parameter);
    return 0;
}

int CPavoWriter::WriteHeader(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const int count = tracks->GetCount();
    int64_t length = 5;
    for (int i = 0; i < count; i++) {
        RObject<CPavoTrack> track(tracks->Get(i));
        length += track->GetSize();
    }
    if (version >= 3) length += 4 + CPavoParameter::GetSize(parameters);
    if (version >= 4) length += 8;
    if (length > INT32_MAX) return RESULT_OVERFLOW;

    RObject<CBinaryWriter> writer(new CBinaryWriter(stream, CBinary::BigEndian));
    static constexpr unsigned char kMagic[] = {'P', 'A', 'V', 'O'};
    int result = 0;
    if ((result = writer->WriteBytes(kMagic, 4)) < 0 ||
        (result = writer->WriteInt32(static_cast<uint32_t>(length))) < 0 ||
        (result = writer->WriteInt32(static_cast<uint32_t>(version))) < 0 ||
        (result = writer->WriteByte(static_cast<uint8_t>(count))) < 0)
        return result;
    for (int i = 0; i < count; i++) {
        RObject<CPavoTrack> track(tracks->Get(i));
        if ((result = track->Write(writer)) < 0) return result;
    }
    if (version >= 3 && (result = CPavoParameter::WriteList(writer, parameters)) < 0) return result;
    if (version >= 4 && (result = writer->WriteFloat64(duration)) < 0) return result;
    return result;
}

int CPavoWriter::WriteFrame(CStream* stream, CPavoFrame* frame) {
    if (stream == nullptr || frame == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CBinaryWriter> writer(new CBinaryWriter(stream, CBinary::BigEndian));
    return frame->Write(writer);
}

} // namespace Orvelle::Kiv
