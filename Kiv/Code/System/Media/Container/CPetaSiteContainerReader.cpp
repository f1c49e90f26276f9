#include "Media/Container/CPetaSiteContainerReader.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CList.h"
#include "CStream.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <climits>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool added =
    ComponentCatalogue::AddClass<CContainerReader, CPetaSiteContainerReader>(ComponentKind::ContainerReader);

const unsigned char kFileSignature[17] = {'S', 'e', 'r', 'e', 'n', 'a', '_', 'H', 'e',
                                          'a', 'd', 'e', 'r', ' ', ' ', ' ', 0};
const unsigned char kRecordSignature[20] = {'S', 'e', 'r', 'e', 'n', 'a', ' ', 'G', 'O', 'P',
                                            ' ', 'H', 'e', 'a', 'd', 'e', 'r', ' ', ' ', 0};

constexpr int kBytesPerFrame = 4;

int Skip(CBinaryReader& reader, int count) {
    unsigned char bytes[80];
    return reader.ReadBytes(bytes, count);
}

} // namespace

// --- headers ---

int CPetaSiteHeader::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    CBinaryReader reader(stream, CBinary::LittleEndian);
    unsigned char signature[sizeof kFileSignature];
    int result = reader.ReadBytes(signature, sizeof signature);
    if (result < 0) return result;
    if (memcmp(signature, kFileSignature, sizeof signature) != 0) return RESULT_NOT_SUPPORTED;
    if ((result = Skip(reader, 12 + 28)) < 0) return result;
    if ((result = reader.ReadInt32(&value57)) < 0) return result;
    if ((result = reader.ReadByte(&audioTracks)) < 0) return result;
    if ((result = Skip(reader, 3)) < 0) return result;
    if ((result = reader.ReadInt16(&value65)) < 0) return result;
    if ((result = reader.ReadByte(&value67)) < 0) return result;
    result = Skip(reader, 77);
    return result < 0 ? result : RESULT_OK;
}

int CPetaSiteGopHeader::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    position = stream->GetPosition();
    CBinaryReader reader(stream, CBinary::LittleEndian);
    unsigned char signature[sizeof kRecordSignature];
    // A short read is the end of the records as much as a foreign signature.
    if (reader.ReadBytes(signature, sizeof signature) < 0) return RESULT_END_OF_STREAM;
    if (memcmp(signature, kRecordSignature, sizeof signature) != 0) return RESULT_END_OF_STREAM;
    int32_t values[4 + 8];
    for (int32_t& value : values)
        if (reader.ReadInt32(&value) < 0) return RESULT_END_OF_STREAM;
    if (Skip(reader, 12 + 48) < 0) return RESULT_END_OF_STREAM;
    recordLength = values[0];
    value24 = values[1];
    videoOffset = values[2];
    videoSize = values[3];
    for (int k = 0; k < 4; ++k) {
        audioOffsets[k] = values[4 + 2 * k];
        audioSizes[k] = values[5 + 2 * k];
    }
    return RESULT_OK;
}

static bool BlockLiesWithin(int64_t position, int32_t size, int64_t length) {
    return position >= 0 && size >= 0 && position <= length && size <= length - position;
}

bool CPetaSiteGopHeader::LiesWithin(int64_t length, int audioTracks) const {
    if (!BlockLiesWithin(GetVideoPosition(), videoSize, length)) return false;
    for (int k = 0; k < audioTracks && k < 4; ++k)
        if (!BlockLiesWithin(GetAudioPosition(k), audioSizes[k], length)) return false;
    return true;
}

// --- media readers ---

CPetaSiteMediaReader::CPetaSiteMediaReader(CPetaSiteContainerReader* owner)
    : CContainerMediaReader(owner), container(owner) {}

int CPetaSiteMediaReader::BeginIndex() {
    return CContainerMediaReader::BeginIndex();
}

int CPetaSiteMediaReader::EndIndex() {
    return CContainerMediaReader::EndIndex();
}

CPetaSiteVideoReader::CPetaSiteVideoReader(CPetaSiteContainerReader* owner) : CPetaSiteMediaReader(owner) {}

CPetaSiteVideoReader::~CPetaSiteVideoReader() {
    ReleaseReference(properties);
}

CVideoProperties* CPetaSiteVideoReader::GetProperties() const {
    return AddReference(properties);
}

int CPetaSiteVideoReader::BeginIndex(CPetaSiteHeader*, CPetaSiteGopHeader* first) {
    int result = CPetaSiteMediaReader::BeginIndex();
    if (result < 0) return result;
    ReleaseReference(properties);
    properties = new CVideoProperties();
    if (first->GetVideoSize() <= 0) return RESULT_FORMAT_ERROR;
    // The size is the file's word: read no more than the file holds.
    if (!first->LiesWithin(container->GetStream()->GetLength(), 0)) {
        Console::SystemLog(
            1, "CPetaSiteVideoReader::BeginIndex: the first picture lies past the end of the file\n");
        return RESULT_FORMAT_ERROR;
    }
    RObject<CByteArray> data(new CByteArray(first->GetVideoSize()));
    if ((result = CContainerReader::ReadData(container->GetStream(), first->GetVideoPosition(), data)) < 0)
        return result;
    RObject<CMpeg2VideoAccessUnit> unit(new CMpeg2VideoAccessUnit());
    if ((result = unit->Read(data, data->GetLength(), false)) < 0) return result;
    if (!unit->ContainsCodingUnit(CMpeg2VideoCodingUnit::SequenceHeaderCode)) {
        Console::SystemLog(1, "CPetaSiteVideoReader::BeginIndex: missing MPEG2 sequence header\n");
        return RESULT_ERROR;
    }
    const uint32_t format = FourCharCode("mp2v");
    if ((result = CMpegContainerReader::SetProperties(properties, unit, nullptr, format)) < 0) return result;
    properties->SetFormat(format);
    properties->SetFieldOrder(2);
    properties->SetDuration(properties->GetFrameDuration() * container->GetFrameCount());
    return 0;
}

int CPetaSiteVideoReader::AddFrame(CPetaSiteGopHeader* record) {
    if (record->GetVideoSize() < 0) return RESULT_FORMAT_ERROR;
    RObject<CVideoSample> sample(new CVideoSample(0, static_cast<int>(properties->GetFrameDuration()), 0));
    RObject<CContainerDataReference> reference(
        new CContainerDataReference(record->GetVideoPosition(), record->GetVideoSize()));
    sample->SetDataReference(reference);
    const int result = AddSample(sample);
    return result < 0 ? result : 0;
}

CPetaSiteAudioReader::CPetaSiteAudioReader(CPetaSiteContainerReader* owner) : CPetaSiteMediaReader(owner) {}

CPetaSiteAudioReader::~CPetaSiteAudioReader() {
    ReleaseReference(properties);
}

CAudioProperties* CPetaSiteAudioReader::GetProperties() const {
    return AddReference(properties);
}

int CPetaSiteAudioReader::BeginIndex(CPetaSiteHeader*, CPetaSiteGopHeader*) {
    const int result = CPetaSiteMediaReader::BeginIndex();
    if (result < 0) return result;
    ReleaseReference(properties);
    properties = new CAudioProperties();
    properties->SetFormat(FourCharCode("sowt"));
    properties->SetSampleRate(48000);
    properties->SetChannels(2);
    properties->SetBitsPerSample(16);
    properties->SetBytesPerFrame(kBytesPerFrame);
    properties->SetFramesPerPacket(0);
    properties->SetBytesPerPacket(0);
    // The archive's sound runs at 29.97 frames per second, whatever the pictures say.
    properties->SetDuration(container->GetFrameCount() * 48048000 / 30000);
    return 0;
}

int CPetaSiteAudioReader::AddFrame(int track, CPetaSiteGopHeader* record) {
    const int32_t size = record->GetAudioSize(track);
    if (size < 0) return RESULT_FORMAT_ERROR;
    RObject<CAudioSample> sample(new CAudioSample(size / kBytesPerFrame, 1));
    RObject<CContainerDataReference> reference(
        new CContainerDataReference(record->GetAudioPosition(track), size));
    sample->SetDataReference(reference);
    const int result = AddSample(sample);
    return result < 0 ? result : 0;
}

// --- container ---

CPetaSiteContainerReader::CPetaSiteContainerReader()
    : CIndexedContainerReader(ComponentID, "CPetaSiteContainerReader::ReadIndex") {}

CPetaSiteContainerReader::~CPetaSiteContainerReader() {
    StopThread();
    ReleaseReference(stream);
}

int CPetaSiteContainerReader::Validate(CStream* probe) {
    if (probe == nullptr) return 0;
    CBinaryReader reader(probe, CBinary::LittleEndian);
    unsigned char bytes[sizeof kFileSignature];
    if (reader.ReadBytes(bytes, sizeof bytes) < 0) return 0;
    return memcmp(bytes, kFileSignature, sizeof bytes) == 0 ? 128 : 0;
}

int CPetaSiteContainerReader::BeginIndex() {
    DropMedia();
    ReleaseReference(stream);
    stream = nullptr;
    int result = OpenStream(stream);
    if (result < 0) return result;

    RObject<CPetaSiteHeader> header(new CPetaSiteHeader());
    RObject<CPetaSiteGopHeader> first(new CPetaSiteGopHeader());
    {
        CAutoLock lock(stream);
        if ((result = stream->Seek(0, CStream::Begin)) < 0) return result;
        if ((result = header->Read(stream)) < 0) return result;
        nextRecord = CPetaSiteHeader::Length;
        if ((result = first->Read(stream)) < 0) return result;
    }
    // The frame count divides by the first record's length, and every record
    // must move on to a later one.
    if (first->GetRecordLength() <= 0 || first->GetNextPosition() <= first->GetPosition()) {
        Console::SystemLog(1, "CPetaSiteContainerReader::BeginIndex: first record has no length\n");
        return RESULT_FORMAT_ERROR;
    }
    // The record header has four audio entries.
    if (header->GetAudioTrackCount() > CPetaSiteHeader::MaximumAudioTracks) {
        Console::SystemLog(1, "CPetaSiteContainerReader::BeginIndex: %d audio tracks\n",
                           header->GetAudioTrackCount());
        return RESULT_NOT_SUPPORTED;
    }
    frameCount = stream->GetLength() / first->GetRecordLength();

    videoReader = new CPetaSiteVideoReader(this);
    {
        CAutoLock lock(stream);
        if ((result = videoReader->BeginIndex(header, first)) < 0) return result;
    }
    for (int track = 0; track < header->GetAudioTrackCount(); ++track) {
        RObject<CPetaSiteAudioReader> audio(new CPetaSiteAudioReader(this));
        if ((result = audio->BeginIndex(header, first)) < 0) return result;
        audioReaders->Add(audio);
    }
    return StartIndexThread();
}

int CPetaSiteContainerReader::ReadFrame(CPetaSiteGopHeader*& record) {
    record = nullptr;
    CAutoLock lock(stream);
    int result = stream->Seek(nextRecord, CStream::Begin);
    if (result < 0) return result;
    RObject<CPetaSiteGopHeader> read(new CPetaSiteGopHeader());
    if ((result = read->Read(stream)) < 0) return result;
    // A record that does not move on would be read again and again.
    if (read->GetNextPosition() <= nextRecord) {
        Console::SystemLog(1, "CPetaSiteContainerReader::ReadFrame: record at %lld does not move on\n",
                           static_cast<long long>(read->GetPosition()));
        return RESULT_FORMAT_ERROR;
    }
    nextRecord = read->GetNextPosition();
    record = read.SafeAcquire();
    return 0;
}

int CPetaSiteContainerReader::ReadIndex() {
    int result = 0;
    while (IsReady()) {
        CPetaSiteGopHeader* read = nullptr;
        result = ReadFrame(read);
        RObject<CPetaSiteGopHeader> record(read);
        if (result < 0) break;
        // A record cut short ends the records: its samples could not be loaded.
        if (!record->LiesWithin(stream->GetLength(), audioReaders->GetCount())) {
            Console::SystemLog(
                1, "CPetaSiteContainerReader::ReadIndex: record at %lld runs past the end of the file\n",
                static_cast<long long>(record->GetPosition()));
            result = RESULT_END_OF_STREAM;
            break;
        }
        if ((result = videoReader->AddFrame(record)) < 0) break;
        for (int k = 0; k < audioReaders->GetCount() && result >= 0; k++) {
            RObject<CPetaSiteAudioReader> audio(audioReaders->Get(k));
            result = audio->AddFrame(k, record);
        }
        if (result < 0) break;
    }
    return result;
}

int CPetaSiteContainerReader::ReadVideoData(int index, CContainerDataReference* reference,
                                            CMemoryDataReference*& out) {
    out = nullptr;
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(stream, reference, out);
}

int CPetaSiteContainerReader::ReadAudioData(int index, CContainerDataReference* reference,
                                            CMemoryDataReference*& out) {
    out = nullptr;
    RObject<CPetaSiteAudioReader> audio(audioReaders->Get(index));
    if (audio == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(stream, reference, out);
}

} // namespace Orvelle::Kiv
