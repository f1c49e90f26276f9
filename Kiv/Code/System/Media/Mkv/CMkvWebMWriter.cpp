#include "Media/Mkv/CMkvWebMWriter.h"

#include "CStream.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSample.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Mkv/CMkvBlock.h"
#include "Media/Mkv/CMkvLeaves.h"
#include "Media/Mkv/CMkvSegment.h"
#include "Media/Mkv/CMkvTracks.h"
#include "Media/Mkv/MkvIds.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpegHevcDataReference.h"
#include "Media/Mpeg4/CMpegHevcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpegHevcProperties.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// The Cluster ID and its 8-byte size field.
constexpr int64_t kClusterHeader = 12;

enum MkvTrackKind { Video, Audio, Subtitle };

// Whether the reference can hand out its bytes (in-memory data, or none at all).
bool HoldsBytes(CMediaSampleDataReference* reference) {
    if (reference == nullptr) return false;
    CLockedDataReference locked(reference);
    return locked.GetLength() == 0 || (locked.GetLength() > 0 && locked.GetData() != nullptr);
}

// The single video track's frame data: AVC and HEVC access units in their
// length-prefixed form, anything else as it is. Null when there are no bytes.
CMediaSampleDataReference* VideoFrameData(CMediaSample* sample, CVideoProperties* properties) {
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    if (reference == nullptr) return nullptr;
    const unsigned format = properties->GetFormat();
    CMemoryDataReference* converted = nullptr;
    if (format == FourCharCode("avc1") || format == FourCharCode("h264")) {
        auto* unit = dynamic_cast<CMpeg4AvcDataReference*>(reference.ObjectPointer());
        RObject<CMpeg4AvcProperties> avc(properties->GetExtension<CMpeg4AvcProperties>());
        RObject<CMpeg4AvcDecoderConfiguration> configuration(avc != nullptr ? avc->GetDecoderConfiguration()
                                                                            : nullptr);
        if (unit != nullptr && configuration != nullptr &&
            unit->ToDataReference(FourCharCode("avc1"), configuration, false, false, converted) >= 0)
            return converted;
        ReleaseReference(converted);
        converted = nullptr;
    } else if (format == FourCharCode("h265") || format == FourCharCode("hvc1")) {
        auto* unit = dynamic_cast<CMpegHevcDataReference*>(reference.ObjectPointer());
        RObject<CMpegHevcProperties> hevc(properties->GetExtension<CMpegHevcProperties>());
        RObject<CMpegHevcDecoderConfiguration> configuration(hevc != nullptr ? hevc->GetDecoderConfiguration()
                                                                             : nullptr);
        if (unit != nullptr && configuration != nullptr &&
            unit->ToDataReference(FourCharCode("hvc1"), configuration, false, false, converted) >= 0)
            return converted;
        ReleaseReference(converted);
        converted = nullptr;
    }
    if (!reference->IsType(FourCharCode("mdr ")) || !HoldsBytes(reference)) return nullptr;
    return reference.SafeAcquire();
}

} // namespace

// --- writer properties ---

CMkvWriterProperties::CMkvWriterProperties() : CObject(0) {}

CMkvWriterProperties::~CMkvWriterProperties() {
    for (int i = 0; i < count; ++i)
        ReleaseReference(tracks[i]);
}

int CMkvWriterProperties::Add(CMediaProperties* track, int kind) {
    if (track == nullptr) return RESULT_ARGUMENT_NULL;
    if (count >= MaximumTracks) {
        Console::SystemLog(1, "CMkvWriterProperties::Add: a file holds at most %d tracks.\n", MaximumTracks);
        return RESULT_ARRAY_FULL;
    }
    // Entries are numbered by position: a track behind one of a later kind
    // would be taken for that kind.
    if ((kind == Video && audios + subtitles > 0) || (kind == Audio && subtitles > 0)) {
        Console::SystemLog(1, "CMkvWriterProperties::Add: tracks must be added video first, then audio, then "
                              "subtitles.\n");
        return RESULT_BAD_ORDER_ERROR;
    }
    tracks[count++] = AddReference(track);
    (kind == Video ? videos : kind == Audio ? audios : subtitles) += 1;
    return 0;
}

int CMkvWriterProperties::AddVideoTrack(CVideoProperties* track) {
    return Add(track, Video);
}

int CMkvWriterProperties::AddAudioTrack(CAudioProperties* track) {
    return Add(track, Audio);
}

int CMkvWriterProperties::AddSubtitleTrack(CSubtitleProperties* track) {
    return Add(track, Subtitle);
}

CMediaProperties* CMkvWriterProperties::GetTrack(int index) const {
    return index >= 0 && index < count ? AddReference(tracks[index]) : nullptr;
}

// --- muxer ---

CMkvWebMWriter::CMkvWebMWriter(CStream* stream)
    : CObject(0), stream(AddReference(stream)), properties(new CMkvWriterProperties()) {}

CMkvWebMWriter::~CMkvWebMWriter() {
    ReleaseReference(stream);
    ReleaseReference(info);
    ReleaseReference(seekHead);
    ReleaseReference(cues);
    ReleaseReference(tracks);
    for (Slot& slot : slots)
        ReleaseReference(slot.pending);
    properties->Release();
}

void CMkvWebMWriter::SetWebMMode(bool value) {
    if (value) properties->SetMode(CMkvWriterProperties::WebM);
}

void CMkvWebMWriter::SetMinimumClusterDuration(int milliseconds) {
    minimumClusterDuration = milliseconds;
}

void CMkvWebMWriter::SetMaximumClusterDuration(int milliseconds) {
    maximumClusterDuration = milliseconds > MaximumClusterDuration ? MaximumClusterDuration : milliseconds;
}

void CMkvWebMWriter::SetReservedCueSpace(long long bytes) {
    if (bytes < 0 || (bytes >= 1 && bytes <= 8)) {
        Console::SystemLog(1, "Error! Invalid Reserved Cue Space. Value must be 0, or 9 or more bytes. \n");
        return;
    }
    reservedCueSpace = bytes;
}

int CMkvWebMWriter::AddVideoTrack(CVideoProperties* track) {
    const int result = properties->AddVideoTrack(track);
    if (result >= 0) slots[properties->GetTrackCount() - 1] = Slot();
    return result;
}

int CMkvWebMWriter::AddAudioTrack(CAudioProperties* track) {
    const int result = properties->AddAudioTrack(track);
    if (result >= 0) slots[properties->GetTrackCount() - 1] = Slot();
    return result;
}

int CMkvWebMWriter::AddSubtitleTrack(CSubtitleProperties* track) {
    const int result = properties->AddSubtitleTrack(track);
    if (result >= 0) slots[properties->GetTrackCount() - 1] = Slot();
    return result;
}

int CMkvWebMWriter::WriteEbml() {
    RObject<CMkvEbml> ebml(CMkvEbml::Create(properties));
    return ebml->Write(stream);
}

int CMkvWebMWriter::StartSegment() {
    int result = CMkvEbmlVariable(MkvId::Segment).Write(stream);
    if (result < 0) return result;
    if ((result = CMkvEbmlVariable(0, 8).Write(stream)) < 0) return result;
    segmentPayloadStart = stream->GetPosition();
    return 0;
}

int CMkvWebMWriter::WriteSeekHead() {
    ReleaseReference(seekHead);
    seekHead = new CMkvSeekHead();
    seekHead->AddEmptySeek(MkvId::Info);
    seekHead->AddEmptySeek(MkvId::Tracks);
    seekHead->AddEmptySeek(MkvId::Cues);
    seekHead->UpdateLength();
    return seekHead->Write(stream);
}

int CMkvWebMWriter::Begin() {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    int result = stream->Seek(0, CStream::Begin);
    if (result < 0) return result;
    WriteEbml();
    if ((result = StartSegment()) < 0) return result;
    if ((result = WriteSeekHead()) < 0) return result;
    ReleaseReference(info);
    info = CMkvInfo::Create(properties);
    if ((result = info->Write(stream)) < 0) return result;
    ReleaseReference(tracks);
    tracks = CMkvTracks::Create(properties);
    if ((result = tracks->Write(stream)) < 0) return result;
    cueReservationPosition = stream->GetPosition();
    if (reservedCueSpace > 0 && (result = stream->Seek(reservedCueSpace, CStream::Current)) < 0)
        return result;
    ReleaseReference(cues);
    cues = new CMkvCues();
    cues->UpdateLength();
    return 0;
}

bool CMkvWebMWriter::IsTrackReady(int track) {
    if (track < 0 || track >= properties->GetTrackCount()) return false;
    return !slots[track].ended && slots[track].pending == nullptr;
}

int CMkvWebMWriter::AddSampleToWrite(CMediaSample* sample, int track) {
    const int count = properties->GetTrackCount();
    if (track < 0 || track >= count) {
        Console::SystemLog(1, "Error: CMkvWebMWriter: there is no track %d. \n", track);
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    Slot& slot = slots[track];
    if (sample == nullptr) slot.ended = true;
    // A sample the writer cannot take must not touch the track's clock: the
    // pending sample keeps its start and the timeline its sum.
    if (slot.pending != nullptr || (sample != nullptr && slot.ended)) {
        Console::SystemLog(
            1, "Error: CMkvWebMWriter: You used writer incorrectly. Must call writer->IsVideoReady(), "
               "writer->IsAudioReady(). \n");
        return 0;
    }
    const int timed = properties->GetVideoCount() + properties->GetAudioCount();
    if (sample != nullptr && track < timed) {
        int duration = sample->GetDuration();
        if (duration <= 0) {
            Console::SystemLog(1,
                               "Warning: CMkvWebMWriter: Writer requires duration to be set. \n Ignore above "
                               "error if sample's duration is actually 0. \n");
            // A negative duration would run the track's clock backwards.
            duration = 0;
        }
        const int64_t decoded = slot.accumulated;
        slot.accumulated += duration;
        slot.startTime = slot.endTime;
        slot.shownTime = slot.startTime;
        RObject<CMediaProperties> media(properties->GetTrack(track));
        const int64_t scale = media->GetTimeScale();
        if (scale > 0)
            slot.endTime = static_cast<uint64_t>(slot.accumulated) * 1000 / static_cast<uint64_t>(scale);
        // Blocks carry showing times: a reordered picture is shown its
        // composition offset after it is decoded, less the decoder's delay.
        auto* picture = track < properties->GetVideoCount() ? dynamic_cast<CVideoSample*>(sample) : nullptr;
        if (picture != nullptr && scale > 0) {
            if (slot.delay < 0) slot.delay = picture->GetCompositionOffset();
            const int64_t shown = decoded + picture->GetCompositionOffset() - slot.delay;
            slot.shownTime =
                shown > 0 ? static_cast<uint64_t>(shown) * 1000 / static_cast<uint64_t>(scale) : 0;
        }
    } else if (sample != nullptr) {
        slot.startTime = static_cast<uint64_t>(sample->GetTime());
        slot.shownTime = slot.startTime;
    }
    slot.pending = AddReference(sample);
    for (int i = 0; i < count; ++i)
        if (!slots[i].ended && slots[i].pending == nullptr) return 0;
    WriteSampleWithLowestTime();
    return 0;
}

int CMkvWebMWriter::WriteSampleWithLowestTime() {
    int chosen = -1;
    for (int i = 0; i < properties->GetTrackCount(); ++i) {
        if (slots[i].pending == nullptr) continue;
        if (chosen < 0 || slots[i].startTime < slots[chosen].startTime) chosen = i;
    }
    if (chosen < 0) return 0;
    Slot& slot = slots[chosen];
    // A sample that carries no data at all (a reader's stand-in for a gap)
    // has nothing to put in a block: it keeps its place in the track's
    // timeline, and the file goes on without it rather than ending here.
    RObject<CMediaSampleDataReference> carried(slot.pending->GetDataReference());
    if (carried == nullptr) {
        Console::SystemLog(
            2, "CMkvWebMWriter: the sample of track %d carries no data; no block is written for it. \n",
            chosen + 1);
        ReleaseReference(slot.pending);
        slot.pending = nullptr;
        return 0;
    }
    const uint64_t delta = CMkvWriter::SubtractUInt64s(slot.startTime, clusterTimecode);
    const bool singleVideo = properties->GetVideoCount() == 1 && chosen == 0;
    auto* picture = singleVideo ? dynamic_cast<CVideoSample*>(slot.pending) : nullptr;
    const bool videoKeyFrame = picture != nullptr && picture->GetPictureType() == 0;
    // A block's time relative to its cluster is a signed 16-bit count.
    const int64_t relative = static_cast<int64_t>(slot.shownTime) - static_cast<int64_t>(clusterTimecode);
    const bool unreachable = relative > INT16_MAX || relative < INT16_MIN;
    int result = 0;
    if (!clusterOpen) {
        if ((result = StartCluster(ClusterTimeFor(slot), videoKeyFrame)) < 0) return result;
    } else if (videoKeyFrame && !previousVideoKeyFrame &&
               delta >= static_cast<uint64_t>(static_cast<int64_t>(minimumClusterDuration))) {
        if ((result = EndCluster()) < 0) return result;
        if ((result = StartCluster(ClusterTimeFor(slot), true)) < 0) return result;
    } else if (delta > static_cast<uint64_t>(static_cast<int64_t>(maximumClusterDuration)) || unreachable) {
        if ((result = EndCluster()) < 0) return result;
        if ((result = StartCluster(ClusterTimeFor(slot), false)) < 0) return result;
    }
    if (singleVideo) previousVideoKeyFrame = videoKeyFrame;
    if ((result = WriteSample(slot.pending, chosen)) < 0) return result;
    ReleaseReference(slot.pending);
    slot.pending = nullptr;
    return 0;
}

uint64_t CMkvWebMWriter::ClusterTimeFor(const Slot& slot) {
    return slot.shownTime < slot.startTime ? slot.shownTime : slot.startTime;
}

int CMkvWebMWriter::WriteSample(CMediaSample* sample, int track) {
    const int16_t relative =
        static_cast<int16_t>(CMkvWriter::SubtractUInt64s(slots[track].shownTime, clusterTimecode));
    RObject<CMkvFrame> frame(new CMkvFrame());
    const int videos = properties->GetVideoCount();
    const int audios = properties->GetAudioCount();
    int result = 0;
    if (videos == 1 && track == 0) {
        RObject<CMediaProperties> media(properties->GetTrack(0));
        RObject<CMediaSampleDataReference> data(
            VideoFrameData(sample, static_cast<CVideoProperties*>(media.ObjectPointer())));
        if (data == nullptr) {
            Console::SystemLog(1, "Error: CMkvWebMWriter: the video sample holds no bytes to write. \n");
            return RESULT_ERROR;
        }
        frame->SetDataReference(data);
        RObject<CMkvSimpleBlock> block(new CMkvSimpleBlock());
        block->SetTrackNumber(track + 1);
        block->SetTimecode(relative);
        auto* picture = dynamic_cast<CVideoSample*>(sample);
        block->SetKeyframe(picture != nullptr && picture->GetPictureType() == 0);
        block->SetDiscardable(sample->GetHint() < 0);
        block->AddFrame(frame);
        block->UpdateLength();
        return block->Write(stream);
    }
    RObject<CMediaSampleDataReference> data(sample->GetDataReference());
    if (!HoldsBytes(data)) {
        Console::SystemLog(1, "Error: CMkvWebMWriter: the sample of track %d holds no bytes to write. \n",
                           track + 1);
        return RESULT_ERROR;
    }
    frame->SetDataReference(data);
    if (track < videos + audios && audios > 0) {
        RObject<CMkvSimpleBlock> block(new CMkvSimpleBlock());
        block->SetTrackNumber(track + 1);
        block->SetTimecode(relative);
        block->AddFrame(frame);
        block->UpdateLength();
        return block->Write(stream);
    }
    RObject<CMkvBlockGroup> group(new CMkvBlockGroup());
    RObject<CMkvUnsigned> duration(new CMkvUnsigned(MkvId::BlockDuration));
    duration->SetValue(static_cast<uint32_t>(sample->GetDuration()));
    RObject<CMkvBlock> block(new CMkvBlock());
    block->SetTrackNumber(track + 1);
    block->SetTimecode(relative);
    block->AddFrame(frame);
    block->UpdateLength();
    group->AddItem(duration);
    group->AddItem(block);
    group->UpdateLength();
    result = group->Write(stream);
    return result;
}

int CMkvWebMWriter::StartCluster(uint64_t time, bool keyFrame) {
    if (cues == nullptr) return RESULT_BAD_ORDER_ERROR;
    int result = CMkvEbmlVariable(MkvId::Cluster).Write(stream);
    if (result < 0) return result;
    if ((result = CMkvEbmlVariable(0, 8).Write(stream)) < 0) return result;
    clusterPayloadStart = stream->GetPosition();
    clusterTimecode = time;
    RObject<CMkvUnsigned> timecode(new CMkvUnsigned(MkvId::Timecode));
    timecode->SetValue(time);
    if ((result = timecode->Write(stream)) < 0) return result;
    clusterOpen = true;
    if (keyFrame)
        cues->AddClusterCuePoint(
            time, static_cast<uint64_t>(clusterPayloadStart - kClusterHeader - segmentPayloadStart));
    else
        Console::SystemLog(1, "Warning: MkvWebMWriter: Cluster did not start with keyframe.\n");
    return 0;
}

int CMkvWebMWriter::PatchSize(int64_t offset, int64_t size) {
    const int64_t here = stream->GetPosition();
    int result = stream->Seek(offset, CStream::Begin);
    if (result < 0) return result;
    if ((result = CMkvEbmlVariable(static_cast<uint64_t>(size), 8).Write(stream)) < 0) return result;
    return stream->Seek(here, CStream::Begin);
}

int CMkvWebMWriter::EndCluster() {
    const int64_t here = stream->GetPosition();
    clusterOpen = false;
    return PatchSize(clusterPayloadStart - 8, here - clusterPayloadStart);
}

int CMkvWebMWriter::EndSegment() {
    const int64_t here = stream->GetPosition();
    return PatchSize(segmentPayloadStart - 8, here - segmentPayloadStart);
}

int CMkvWebMWriter::WriteVoid(int64_t bytes) {
    if (bytes == 0) return 0;
    if (bytes < 9) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CMkvVoid> filler(new CMkvVoid());
    // The size field is 8 bytes wide whatever the size, so that n bytes are filled exactly.
    filler->SetLength(bytes - 9);
    int result = filler->WriteHeader(stream);
    if (result < 0) return result;
    if ((result = CMkvEbmlVariable(static_cast<uint64_t>(bytes - 9), 8).Write(stream)) < 0) return result;
    // Zeros rather than a gap: a Void at the end of the file must not leave it short.
    static const unsigned char zeros[4096] = {};
    for (int64_t left = bytes - 9; left > 0;) {
        const int chunk = left > 4096 ? 4096 : static_cast<int>(left);
        if ((result = stream->Write(zeros, chunk)) < 0) return result;
        left -= chunk;
    }
    return 0;
}

int CMkvWebMWriter::FlushSamplesAndEndCluster() {
    for (;;) {
        bool pending = false;
        for (int i = 0; i < properties->GetTrackCount(); ++i)
            pending = pending || slots[i].pending != nullptr;
        if (!pending) break;
        const int result = WriteSampleWithLowestTime();
        if (result < 0) return result;
    }
    if (clusterOpen) return EndCluster();
    return 0;
}

int CMkvWebMWriter::End() {
    int result = FlushSamplesAndEndCluster();
    if (result < 0) return result;
    // Begin did not get as far as the Cues: there is no file head to finish.
    if (cues == nullptr || info == nullptr || seekHead == nullptr || tracks == nullptr)
        return RESULT_BAD_ORDER_ERROR;
    const int64_t cueLength = cues->GetFullLength();
    if (reservedCueSpace >= cueLength + 9) {
        if ((result = EndSegment()) < 0) return result;
        if ((result = stream->Seek(cueReservationPosition, CStream::Begin)) < 0) return result;
        if ((result = cues->Write(stream)) < 0) return result;
        if ((result = WriteVoid(reservedCueSpace - cueLength)) < 0) return result;
    } else {
        if (reservedCueSpace != 0)
            Console::SystemLog(
                2, "CMkvWebMWriter::End: Not enough space to put Cues in front, putting them in back "
                   "instead. \n");
        if ((result = cues->Write(stream)) < 0) return result;
        if ((result = EndSegment()) < 0) return result;
        if (reservedCueSpace != 0) {
            if ((result = stream->Seek(cueReservationPosition, CStream::Begin)) < 0) return result;
            if ((result = WriteVoid(reservedCueSpace)) < 0) return result;
        }
    }
    RObject<CMkvFloat> duration(info->GetDuration());
    if (duration != nullptr) duration->SetValue(static_cast<double>(GetDuration()));
    if ((result = info->Rewrite(stream)) < 0) return result;
    seekHead->EditSeekPosition(MkvId::Info,
                               static_cast<uint64_t>(info->GetHeaderPosition() - segmentPayloadStart));
    seekHead->EditSeekPosition(MkvId::Tracks,
                               static_cast<uint64_t>(tracks->GetHeaderPosition() - segmentPayloadStart));
    seekHead->EditSeekPosition(MkvId::Cues,
                               static_cast<uint64_t>(cues->GetHeaderPosition() - segmentPayloadStart));
    if ((result = seekHead->Rewrite(stream)) < 0) return result;
    return stream->Seek(0, CStream::End);
}

int64_t CMkvWebMWriter::GetDuration() const {
    uint64_t latest = 0;
    for (int i = 0; i < properties->GetTrackCount(); ++i)
        if (slots[i].endTime > latest) latest = slots[i].endTime;
    return static_cast<int64_t>(latest);
}

} // namespace Orvelle::Kiv
