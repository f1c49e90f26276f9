#include "Media/Mkv/CMkvSegment.h"

#include "CByteArray.h"
#include "CList.h"
#include "CListEnumerator.h"
#include "Media/CMediaSample.h"
#include "Media/Mkv/CMkvBlock.h"
#include "Media/Mkv/CMkvGetSampleInfo.h"
#include "Media/Mkv/CMkvLeaves.h"
#include "Media/Mkv/CMkvTracks.h"
#include "Media/Mkv/MkvIds.h"
#include "ObjectReferences.h"
#include "RObject.h"

namespace Orvelle::Kiv {

namespace {

const char* const kWritingApp = "Orvelle Matroska Writer 0.1";

} // namespace

CMkvGetSampleInfo::~CMkvGetSampleInfo() {
    MkvDrop(segment);
    MkvDrop(trackEntry);
    MkvDrop(extraData);
    MkvDrop(clusterEnumerator);
    MkvDrop(cluster);
    MkvDrop(childEnumerator);
    MkvDrop(child);
    MkvDrop(simpleBlock);
    MkvDrop(frameEnumerator);
    MkvDrop(frame);
    MkvDrop(blockGroup);
    MkvDrop(groupChildEnumerator);
    MkvDrop(groupChild);
    MkvDrop(block);
    MkvDrop(blockFrameEnumerator);
    MkvDrop(blockFrame);
    MkvDrop(result);
}

// --- segment ---

CMkvSegment::CMkvSegment() : CMkvElement(0x18538067), clusters(new CList<CMkvCluster>()) {}

CMkvSegment::CMkvSegment(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvElement(header, length, position), clusters(new CList<CMkvCluster>()) {}

CMkvSegment::~CMkvSegment() {
    ReleaseReference(info);
    ReleaseReference(tracks);
    clusters->Release();
}

void CMkvSegment::AddItem(CMkvObject* child) {
    if (child != nullptr) {
        if (child->GetObjectType() == MkvId::Info) Remember(info, child);
        if (child->GetObjectType() == MkvId::Tracks) Remember(tracks, child);
        if (child->GetObjectType() == MkvId::Cluster) clusters->Add(static_cast<CMkvCluster*>(child));
    }
    CMkvElement::AddItem(child);
}

CMkvInfo* CMkvSegment::GetInfo() const {
    return AddReference(static_cast<CMkvInfo*>(info));
}

CMkvTracks* CMkvSegment::GetTracks() const {
    return AddReference(static_cast<CMkvTracks*>(tracks));
}

void CMkvSegment::GetNextSample(CMkvGetSampleInfo* walk) {
    for (;;) {
        if (walk->advanceCluster) {
            if (walk->clusterEnumerator == nullptr) walk->clusterEnumerator = clusters->GetEnumerator();
            walk->clusterEnumerator->MoveNext();
            walk->advanceCluster = false;
            MkvDrop(walk->cluster);
            walk->cluster = walk->clusterEnumerator->GetCurrent();
            if (walk->cluster == nullptr) {
                MkvDrop(walk->clusterEnumerator);
                walk->advanceCluster = true;
                walk->end = true;
                return;
            }
        }
        walk->cluster->GetNextSample(walk);
        if (walk->result != nullptr) return;
    }
}

// --- seek head ---

CMkvSeekHead::CMkvSeekHead() : CMkvElement(0x114D9B74) {}

CMkvSeekHead::CMkvSeekHead(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvElement(header, length, position) {}

void CMkvSeekHead::AddEmptySeek(uint64_t elementId) {
    RObject<CMkvSeek> seek(new CMkvSeek());
    RObject<CMkvBinary> id(new CMkvBinary(MkvId::SeekId));
    RObject<CByteArray> bytes(CMkvEbmlVariable(elementId).GetByteArray());
    id->SetValue(bytes);
    RObject<CMkvUnsigned> place(new CMkvUnsigned(MkvId::SeekPosition));
    place->SetValue(0);
    // Eight bytes, so that the final position fits in the same room.
    place->SetLength(8);
    seek->AddItem(id);
    seek->AddItem(place);
    seek->UpdateLength();
    AddItem(seek);
    UpdateLength();
}

void CMkvSeekHead::EditSeekPosition(uint64_t elementId, uint64_t seekPosition) {
    for (int i = 0; i < children->GetCount(); ++i) {
        RObject<CMkvObject> child(children->Get(i));
        auto* seek = dynamic_cast<CMkvSeek*>(child.ObjectPointer());
        if (seek == nullptr) continue;
        RObject<CMkvObject> id(seek->GetItem(MkvId::SeekId));
        auto* binary = dynamic_cast<CMkvBinary*>(id.ObjectPointer());
        if (binary == nullptr || binary->GetUnsignedValue() != elementId) continue;
        RObject<CMkvObject> place(seek->GetItem(MkvId::SeekPosition));
        auto* number = dynamic_cast<CMkvUnsigned*>(place.ObjectPointer());
        if (number == nullptr) continue;
        number->SetValue(seekPosition);
        number->SetLength(8);
    }
}

void CMkvSeekHead::AddSeek(uint64_t elementId, uint64_t seekPosition) {
    AddEmptySeek(elementId);
    EditSeekPosition(elementId, seekPosition);
}

CMkvSeek::CMkvSeek() : CMkvElement(0x4DBB) {}

CMkvSeek::CMkvSeek(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvElement(header, length, position) {}

// --- info ---

CMkvInfo::CMkvInfo() : CMkvElement(MkvId::Info) {}

CMkvInfo::CMkvInfo(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvElement(header, length, position) {
    auto* scale = new CMkvUnsigned(MkvId::TimecodeScale);
    scale->SetValue(DefaultTimecodeScale);
    timecodeScale = scale;
}

CMkvInfo::~CMkvInfo() {
    ReleaseReference(timecodeScale);
    ReleaseReference(duration);
}

void CMkvInfo::AddItem(CMkvObject* child) {
    if (child != nullptr) {
        if (child->GetObjectType() == MkvId::TimecodeScale) Remember(timecodeScale, child);
        if (child->GetObjectType() == MkvId::Duration) Remember(duration, child);
    }
    CMkvElement::AddItem(child);
}

CMkvUnsigned* CMkvInfo::GetTimecodeScale() const {
    return AddReference(dynamic_cast<CMkvUnsigned*>(timecodeScale));
}

CMkvFloat* CMkvInfo::GetDuration() const {
    return AddReference(dynamic_cast<CMkvFloat*>(duration));
}

CMkvInfo* CMkvInfo::Create(CMkvWriterProperties*) {
    auto* info = new CMkvInfo();
    RObject<CMkvUnsigned> scale(new CMkvUnsigned(MkvId::TimecodeScale));
    scale->SetValue(DefaultTimecodeScale);
    RObject<CMkvFloat> length(new CMkvFloat(MkvId::Duration, 4));
    length->SetValue(0.0);
    RObject<CMkvString> muxingApp(new CMkvString(0x4D80));
    muxingApp->SetValue(kWritingApp);
    RObject<CMkvString> writingApp(new CMkvString(0x5741));
    writingApp->SetValue(kWritingApp);
    info->AddItem(scale);
    info->AddItem(length);
    info->AddItem(muxingApp);
    info->AddItem(writingApp);
    info->UpdateLength();
    return info;
}

// --- cues ---

CMkvCues::CMkvCues() : CMkvElement(0x1C53BB6B) {}

CMkvCues::CMkvCues(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvElement(header, length, position) {}

void CMkvCues::AddClusterCuePoint(uint64_t time, uint64_t clusterPosition) {
    RObject<CMkvCuePoint> point(new CMkvCuePoint());
    RObject<CMkvUnsigned> cueTime(new CMkvUnsigned(0xB3));
    cueTime->SetValue(time);
    RObject<CMkvCueTrackPositions> positions(new CMkvCueTrackPositions());
    RObject<CMkvUnsigned> track(new CMkvUnsigned(0xF7));
    track->SetValue(1);
    RObject<CMkvUnsigned> place(new CMkvUnsigned(0xF1));
    place->SetValue(clusterPosition);
    positions->AddItem(track);
    positions->AddItem(place);
    positions->UpdateLength();
    point->AddItem(cueTime);
    point->AddItem(positions);
    point->UpdateLength();
    AddItem(point);
    UpdateLength();
}

// --- cluster ---

CMkvCluster::CMkvCluster() : CMkvElement(MkvId::Cluster) {}

CMkvCluster::CMkvCluster(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvElement(header, length, position) {}

CMkvCluster::~CMkvCluster() {
    ReleaseReference(timecode);
}

void CMkvCluster::AddItem(CMkvObject* child) {
    if (child != nullptr && child->GetObjectType() == MkvId::Timecode) Remember(timecode, child);
    CMkvElement::AddItem(child);
}

CMkvUnsigned* CMkvCluster::GetTimecode() const {
    return AddReference(dynamic_cast<CMkvUnsigned*>(timecode));
}

void CMkvCluster::GetNextSample(CMkvGetSampleInfo* walk) {
    RObject<CMkvUnsigned> wanted(walk->trackEntry != nullptr ? walk->trackEntry->GetTrackNumber() : nullptr);
    const uint64_t wantedTrack = wanted != nullptr ? wanted->GetValue() : 0;
    for (;;) {
        if (walk->advanceChild) {
            if (walk->childEnumerator == nullptr) walk->childEnumerator = children->GetEnumerator();
            walk->childEnumerator->MoveNext();
            walk->advanceChild = false;
            MkvDrop(walk->child);
            walk->child = walk->childEnumerator->GetCurrent();
            if (walk->child == nullptr) {
                MkvDrop(walk->childEnumerator);
                walk->advanceChild = true;
                walk->advanceCluster = true;
                return;
            }
        }
        walk->advanceChild = true;
        CMkvObject* child = walk->child;
        if (child->GetObjectType() == MkvId::SimpleBlock) {
            auto* simple = static_cast<CMkvSimpleBlock*>(child);
            if (static_cast<uint64_t>(static_cast<int64_t>(simple->GetTrackNumber())) == wantedTrack) {
                if (walk->simpleBlock != simple) {
                    MkvDrop(walk->simpleBlock);
                    walk->simpleBlock = AddReference(simple);
                }
                walk->advanceChild = false;
                simple->GetNextSample(walk);
            }
        } else if (child->GetObjectType() == MkvId::BlockGroup) {
            auto* group = static_cast<CMkvBlockGroup*>(child);
            if (walk->blockGroup != group) {
                MkvDrop(walk->blockGroup);
                walk->blockGroup = AddReference(group);
            }
            walk->advanceChild = false;
            group->GetNextSample(walk);
        }
        if (walk->result != nullptr) return;
    }
}

} // namespace Orvelle::Kiv
