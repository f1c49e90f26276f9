#include "Media/Mkv/CMkvBlock.h"

#include "CByteArray.h"
#include "CList.h"
#include "CListEnumerator.h"
#include "CStream.h"
#include "Console.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoSample.h"
#include "Media/Mkv/CMkvGetSampleInfo.h"
#include "Media/Mkv/CMkvLeaves.h"
#include "Media/Mkv/CMkvSegment.h"
#include "Media/Mkv/CMkvTracks.h"
#include "Media/Mkv/MkvIds.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr int kKeyFrameFlag = 0x80;
constexpr int kDiscardableFlag = 0x01;

uint64_t BlockUnsignedOf(CMkvUnsigned* leaf, uint64_t fallback) {
    return leaf != nullptr ? leaf->GetValue() : fallback;
}

uint64_t WantedTrackType(CMkvGetSampleInfo* info) {
    if (info->trackEntry == nullptr) return 0;
    RObject<CMkvUnsigned> type(info->trackEntry->GetTrackType());
    return BlockUnsignedOf(type, 0);
}

uint64_t WantedTrackNumber(CMkvGetSampleInfo* info) {
    if (info->trackEntry == nullptr) return 0;
    RObject<CMkvUnsigned> number(info->trackEntry->GetTrackNumber());
    return BlockUnsignedOf(number, 0);
}

} // namespace

// --- frames ---

CMkvFrame::CMkvFrame() : CObject(0) {}

CMkvFrame::CMkvFrame(int64_t position, int64_t length)
    : CObject(0), filePosition(position), fileLength(length) {}

CMkvFrame::~CMkvFrame() {
    ReleaseReference(reference);
}

void CMkvFrame::GetNextSample(CMkvGetSampleInfo*) {}

void CMkvFrame::SetDataReference(CMediaSampleDataReference* value) {
    CMediaSampleDataReference* old = reference;
    reference = AddReference(value);
    ReleaseReference(old);
}

CMediaSampleDataReference* CMkvFrame::GetDataReference() const {
    return AddReference(reference);
}

int64_t CMkvFrame::GetDataLength() const {
    if (reference == nullptr) return fileLength;
    CLockedDataReference locked(reference);
    return locked.GetLength() > 0 ? locked.GetLength() : 0;
}

uint64_t CMkvFrame::SampleTime(CMkvGetSampleInfo* info, int16_t blockTimecode) {
    uint64_t scale = CMkvInfo::DefaultTimecodeScale;
    if (info->segment != nullptr) {
        RObject<CMkvInfo> segmentInfo(info->segment->GetInfo());
        RObject<CMkvUnsigned> timecodeScale(segmentInfo != nullptr ? segmentInfo->GetTimecodeScale()
                                                                   : nullptr);
        scale = BlockUnsignedOf(timecodeScale, scale);
    }
    RObject<CMkvUnsigned> clusterTime(info->cluster != nullptr ? info->cluster->GetTimecode() : nullptr);
    const uint64_t ticks =
        BlockUnsignedOf(clusterTime, 0) + static_cast<uint64_t>(static_cast<int64_t>(blockTimecode));
    return scale * ticks / 1000000;
}

CMediaSampleDataReference* CMkvFrame::FileReference(CMkvGetSampleInfo* info) const {
    const int64_t extra = info->extraData != nullptr ? info->extraData->length : 0;
    return new CContainerDataReference(filePosition, static_cast<int>(fileLength + extra));
}

namespace {

// Gives the sample its time and its place in the file (the reference passes to it).
template <typename Sample>
Sample* FinishMkvSample(Sample* sample, CMediaSampleDataReference* reference, uint64_t time) {
    sample->SetTime(static_cast<int64_t>(time));
    sample->SetDataReference(reference);
    ReleaseReference(reference);
    return sample;
}

} // namespace

void CMkvSimpleBlockFrame::GetNextSample(CMkvGetSampleInfo* info) {
    info->advanceFrame = true;
    const uint64_t type = WantedTrackType(info);
    if (type == 1)
        info->result = CreateVideoSample(info);
    else if (type == 2)
        info->result = CreateAudioSample(info);
}

CVideoSample* CMkvSimpleBlockFrame::CreateVideoSample(CMkvGetSampleInfo* info) {
    const short timecode = info->simpleBlock != nullptr ? info->simpleBlock->GetTimecode() : 0;
    return FinishMkvSample(new CVideoSample(0, 0, 0), FileReference(info), SampleTime(info, timecode));
}

CAudioSample* CMkvSimpleBlockFrame::CreateAudioSample(CMkvGetSampleInfo* info) {
    const short timecode = info->simpleBlock != nullptr ? info->simpleBlock->GetTimecode() : 0;
    return FinishMkvSample(new CAudioSample(1, 0), FileReference(info), SampleTime(info, timecode));
}

void CMkvBlockFrame::GetNextSample(CMkvGetSampleInfo* info) {
    info->advanceBlockFrame = true;
    const uint64_t type = WantedTrackType(info);
    if (type == 1)
        info->result = CreateVideoSample(info);
    else if (type == 2)
        info->result = CreateAudioSample(info);
    else if (type == 17)
        info->result = CreateSubtitleSample(info);
}

CVideoSample* CMkvBlockFrame::CreateVideoSample(CMkvGetSampleInfo* info) {
    const short timecode = info->block != nullptr ? info->block->GetTimecode() : 0;
    return FinishMkvSample(new CVideoSample(0, 0, 0), FileReference(info), SampleTime(info, timecode));
}

CAudioSample* CMkvBlockFrame::CreateAudioSample(CMkvGetSampleInfo* info) {
    const short timecode = info->block != nullptr ? info->block->GetTimecode() : 0;
    return FinishMkvSample(new CAudioSample(1, 0), FileReference(info), SampleTime(info, timecode));
}

CSubtitleSample* CMkvBlockFrame::CreateSubtitleSample(CMkvGetSampleInfo* info) {
    RObject<CMkvUnsigned> duration(info->blockGroup != nullptr ? info->blockGroup->GetBlockDuration()
                                                               : nullptr);
    if (duration == nullptr)
        Console::SystemLog(1, "This Video has Invalid Subtitle data. Does not specify Subtitle Duration. \n");
    const short timecode = info->block != nullptr ? info->block->GetTimecode() : 0;
    return FinishMkvSample(new CSubtitleSample(static_cast<int>(BlockUnsignedOf(duration, 0))),
                           FileReference(info), SampleTime(info, timecode));
}

// --- blocks ---

CMkvBlockBase::CMkvBlockBase(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvObject(header, length, position), frames(new CList<CMkvFrame>()) {}

CMkvBlockBase::CMkvBlockBase(uint64_t codedId) : CMkvObject(codedId), frames(new CList<CMkvFrame>()) {}

CMkvBlockBase::~CMkvBlockBase() {
    frames->Release();
}

void CMkvBlockBase::AddFrame(CMkvFrame* frame) {
    frames->Add(frame);
}

void CMkvBlockBase::UpdateLength() {
    int64_t size = static_cast<int64_t>(CMkvEbmlVariable(static_cast<uint64_t>(trackNumber),
                                                         CMkvEbmlVariable::GetMinimumLength(trackNumber))
                                            .GetLength()) +
                   3;
    for (int i = 0; i < frames->GetCount(); ++i) {
        RObject<CMkvFrame> frame(frames->Get(i));
        if (frame != nullptr) size += frame->GetDataLength();
    }
    SetLength(size);
}

int CMkvBlockBase::Write(CStream* stream) {
    int result = WriteHeader(stream);
    if (result < 0) return result;
    if ((result = WriteLength(stream)) < 0) return result;
    const CMkvEbmlVariable track(static_cast<uint64_t>(trackNumber),
                                 static_cast<uint64_t>(CMkvEbmlVariable::GetMinimumLength(trackNumber)));
    if ((result = track.Write(stream)) < 0) return result;
    const unsigned char head[3] = {static_cast<unsigned char>(static_cast<uint16_t>(timecode) >> 8),
                                   static_cast<unsigned char>(timecode), flags};
    if ((result = stream->Write(head, 3)) < 0) return result;
    RObject<CMkvFrame> first(frames->Get(0));
    if (first == nullptr) return result;
    RObject<CMediaSampleDataReference> reference(first->GetDataReference());
    CLockedDataReference locked(reference);
    if (locked.GetLength() <= 0) return result;
    if (locked.GetData() == nullptr) return RESULT_NULL_POINTER;
    return stream->Write(locked.GetData(), locked.GetLength());
}

int CMkvBlockBase::Read(CStream* stream, CMkvReadData*) {
    const int64_t payload = GetLength();
    CMkvEbmlVariable track;
    int result = track.Read(stream);
    if (result < 0) return result;
    const int64_t w = static_cast<int64_t>(track.GetLength());
    trackNumber = static_cast<int>(track.GetValue());
    unsigned char head[3];
    if ((result = stream->Read(head, 3)) < 0) return result;
    if (result < 3) return RESULT_END_OF_STREAM;
    timecode = static_cast<short>((head[0] << 8) | head[1]);
    flags = head[2];
    frameCount = 0;
    int64_t laceHeader = 0;
    const int64_t body = payload - w - 3;
    if (body < 0) return RESULT_ERROR;
    const int lacing = flags & 0x06;
    // A file cut short keeps the frames it holds whole and no others.
    const int64_t fileLength = stream->GetLength();
    auto addFrame = [&](int64_t at, int64_t size) {
        if (fileLength > 0 && at + size > fileLength) return;
        frames->Add(RObject<CMkvFrame>(NewFrame(at, size)));
    };
    if (lacing == 0) {
        addFrame(position + w + 3, body);
        frameCount = 1;
    } else if (lacing == 4 || lacing == 6) {
        // A lace that does not fit the block gives no frames; the rest of the
        // file is still read.
        bool damaged = body < 1;
        const int n = damaged ? 0 : stream->ReadByte();
        if (n < 0) return RESULT_END_OF_STREAM;
        laceHeader = damaged ? 0 : 1;
        int64_t sizes[256] = {};
        if (!damaged && lacing == 4) {
            const int64_t each = (body - 1) / (n + 1);
            for (int i = 0; i <= n; ++i)
                sizes[i] = each;
        } else if (!damaged) {
            int64_t sum = 0;
            for (int i = 0; i < n && !damaged; ++i) {
                CMkvEbmlVariable size;
                if ((result = size.Read(stream)) < 0) return result;
                laceHeader += static_cast<int64_t>(size.GetLength());
                sizes[i] = i == 0 ? size.GetValue() : sizes[i - 1] + size.GetSignedValue();
                sum += sizes[i];
                damaged = sizes[i] < 0 || sum > body;
            }
            sizes[n] = body - laceHeader - sum;
            damaged = damaged || sizes[n] < 0;
        }
        if (damaged) {
            Console::SystemLog(
                1, "CMkvBlock::Read: the lacing does not fit the block; its frames are skipped.\n");
            return stream->Seek(position + payload, CStream::Begin);
        }
        frameCount = n + 1;
        int64_t at = position + w + 3 + laceHeader;
        for (int i = 0; i <= n; ++i) {
            addFrame(at, sizes[i]);
            at += sizes[i];
        }
    }
    // Xiph lacing (2) is not taken apart: the block has no frames.
    return stream->Seek(body - laceHeader, CStream::Current);
}

CMkvSimpleBlock::CMkvSimpleBlock() : CMkvBlockBase(0xA3) {}

CMkvSimpleBlock::CMkvSimpleBlock(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvBlockBase(header, length, position) {}

void CMkvSimpleBlock::SetKeyframe(bool value) {
    if (value) flags |= kKeyFrameFlag;
}

void CMkvSimpleBlock::SetDiscardable(bool value) {
    if (value) flags |= kDiscardableFlag;
}

CMkvFrame* CMkvSimpleBlock::NewFrame(int64_t at, int64_t size) {
    return new CMkvSimpleBlockFrame(at, size);
}

void CMkvSimpleBlock::GetNextSample(CMkvGetSampleInfo* info) {
    for (;;) {
        if (info->advanceFrame) {
            if (info->frameEnumerator == nullptr) info->frameEnumerator = frames->GetEnumerator();
            info->frameEnumerator->MoveNext();
            info->advanceFrame = false;
            MkvDrop(info->frame);
            info->frame = info->frameEnumerator->GetCurrent();
            if (info->frame == nullptr) {
                MkvDrop(info->frameEnumerator);
                info->advanceFrame = true;
                info->advanceChild = true;
                return;
            }
        }
        info->frame->GetNextSample(info);
        if (info->result == nullptr) continue;
        if (auto* video = dynamic_cast<CVideoSample*>(info->result))
            video->SetPictureType((flags & kKeyFrameFlag) != 0 ? 0 : 1);
        if ((flags & kDiscardableFlag) != 0) info->result->SetHint(static_cast<int>(0x80000000u));
        return;
    }
}

void CMkvSimpleBlock::Print() {
    Console::SystemLog(3, "SimpleBlock: \t ");
    Console::SystemLog(3, "Track Number: %ld \t ", static_cast<long>(trackNumber));
    Console::SystemLog(3, "Timecode: %d \t ", timecode);
    Console::SystemLog(3, "# Of Frames: %lld \t ", static_cast<long long>(frameCount));
    Console::SystemLog(3, "Flags: %d \t \n", flags);
}

CMkvBlock::CMkvBlock() : CMkvBlockBase(MkvId::Block) {}

CMkvBlock::CMkvBlock(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvBlockBase(header, length, position) {}

CMkvFrame* CMkvBlock::NewFrame(int64_t at, int64_t size) {
    return new CMkvBlockFrame(at, size);
}

void CMkvBlock::GetNextSample(CMkvGetSampleInfo* info) {
    for (;;) {
        if (info->advanceBlockFrame) {
            if (info->blockFrameEnumerator == nullptr) info->blockFrameEnumerator = frames->GetEnumerator();
            info->blockFrameEnumerator->MoveNext();
            info->advanceBlockFrame = false;
            MkvDrop(info->blockFrame);
            info->blockFrame = info->blockFrameEnumerator->GetCurrent();
            if (info->blockFrame == nullptr) {
                MkvDrop(info->blockFrameEnumerator);
                info->advanceBlockFrame = true;
                info->advanceGroupChild = true;
                return;
            }
        }
        info->blockFrame->GetNextSample(info);
        if (info->result == nullptr) continue;
        if (auto* video = dynamic_cast<CVideoSample*>(info->result))
            video->SetPictureType((flags & kKeyFrameFlag) != 0 ? 0 : 1);
        return;
    }
}

void CMkvBlock::Print() {
    Console::SystemLog(3, "Block | ");
    Console::SystemLog(3, "Track Number: %ld | ", static_cast<long>(trackNumber));
    Console::SystemLog(3, "Timecode: %d | ", timecode);
    Console::SystemLog(3, "Number Of Frames: %lld | ", static_cast<long long>(frameCount));
    Console::SystemLog(3, "Flags: %d \n", flags);
}

// --- block group ---

CMkvBlockGroup::CMkvBlockGroup() : CMkvElement(0xA0) {}

CMkvBlockGroup::CMkvBlockGroup(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvElement(header, length, position) {}

CMkvBlockGroup::~CMkvBlockGroup() {
    ReleaseReference(blockDuration);
}

void CMkvBlockGroup::AddItem(CMkvObject* child) {
    if (child != nullptr && child->GetObjectType() == MkvId::BlockDuration) Remember(blockDuration, child);
    CMkvElement::AddItem(child);
}

CMkvUnsigned* CMkvBlockGroup::GetBlockDuration() const {
    return AddReference(dynamic_cast<CMkvUnsigned*>(blockDuration));
}

void CMkvBlockGroup::GetNextSample(CMkvGetSampleInfo* info) {
    const uint64_t wanted = WantedTrackNumber(info);
    for (;;) {
        if (info->advanceGroupChild) {
            if (info->groupChildEnumerator == nullptr) info->groupChildEnumerator = children->GetEnumerator();
            info->groupChildEnumerator->MoveNext();
            info->advanceGroupChild = false;
            MkvDrop(info->groupChild);
            info->groupChild = info->groupChildEnumerator->GetCurrent();
            if (info->groupChild == nullptr) {
                MkvDrop(info->groupChildEnumerator);
                info->advanceGroupChild = true;
                info->advanceChild = true;
                return;
            }
        }
        info->advanceGroupChild = true;
        if (info->groupChild->GetObjectType() == MkvId::Block) {
            auto* block = static_cast<CMkvBlock*>(info->groupChild);
            if (static_cast<uint64_t>(static_cast<int64_t>(block->GetTrackNumber())) == wanted) {
                if (info->block != block) {
                    MkvDrop(info->block);
                    info->block = AddReference(block);
                }
                info->advanceGroupChild = false;
                block->GetNextSample(info);
            }
        }
        if (info->result != nullptr) return;
    }
}

} // namespace Orvelle::Kiv
