#pragma once
// What the MXF writer tests share: a file written through the writer core in
// the plain layout (header, one body, footer with the index, random index
// pack), the tracks of a package, MPEG-2 pictures cut from an elementary
// stream that ffmpeg made, and ffprobe's view of a file.
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CFileStream.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/Mxf/CMxfWriter.h"
#include "MediaTestFiles.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace MxfWriterTest {

using namespace Orvelle::Kiv;

// Header, body and footer written, the header and body packs rewritten at
// the end; essence() writes the edit units into the body and returns their count.
inline int WritePlainFile(CMxfWriter* writer, const std::string& path,
                          const std::function<int(CStream*, CMxfPartition*)>& essence) {
    CStream* opened = nullptr;
    int result = CFileDescriptorStream::Open(path.c_str(), CFileStream::CreateReadWrite, opened);
    if (result < 0) return result;
    RObject<CStream> out(opened);
    RObject<CMxfPartition> header(writer->GetHeaderPartition());
    RObject<CMxfPartition> body(writer->AddBodyPartition());
    RObject<CMxfPartition> footer(writer->GetFooterPartition());
    result = writer->AddHeaderMetadata(header);
    if (result >= 0) result = writer->AddEssenceContainer(body);
    if (result >= 0) result = writer->WritePartition(out, header);
    if (result >= 0) result = writer->WritePartition(out, body);
    if (result < 0) return result;
    const int count = essence(out, body);
    if (count < 0) return count;
    result = writer->WriteFill(out, body);
    if (result >= 0) result = writer->SetDuration(count);
    if (result >= 0) result = writer->AddIndexTable(footer);
    if (result >= 0) result = writer->WritePartition(out, footer);
    if (result >= 0) result = writer->WriteRandomIndex(out);
    if (result >= 0) result = writer->AddHeaderMetadata(header);
    if (result >= 0) result = out->Seek(0, CStream::Begin) < 0 ? RESULT_ERROR : RESULT_OK;
    if (result >= 0) result = writer->WritePartition(out, header);
    if (result >= 0) result = out->Seek(body->GetThisPartition(), CStream::Begin) < 0 ? RESULT_ERROR : 0;
    if (result >= 0) result = writer->WritePartition(out, body);
    out->Close();
    return result;
}

struct TrackSeen {
    unsigned int id = 0;
    unsigned int number = 0;
    bool timeCode = false;
};

// The tracks of a package as the header metadata lists them.
inline std::vector<TrackSeen> Tracks(CMxfObjectList* objects, CMxfGenericPackage* package) {
    std::vector<TrackSeen> seen;
    int count = 0;
    EXPECT_EQ(package->GetTrackCount(count), 0);
    for (int i = 0; i < count; ++i) {
        MxfUUID uid, sequenceUid;
        EXPECT_EQ(package->GetTrack(i, uid), 0);
        RObject<CMxfTimelineTrack> track(
            static_cast<CMxfTimelineTrack*>(objects->GetMetadataSet(CMxfTimelineTrack::kType, uid)));
        if (track == nullptr) {
            ADD_FAILURE() << "track set missing";
            continue;
        }
        TrackSeen t;
        track->GetTrack(t.id);
        track->GetTrackNumber(t.number);
        track->GetSequence(sequenceUid);
        RObject<CMxfSequence> sequence(
            static_cast<CMxfSequence*>(objects->GetMetadataSet(CMxfSequence::kType, sequenceUid)));
        MxfUL definition;
        if (sequence != nullptr) sequence->GetDataDefinition(definition);
        t.timeCode = definition == TIMECODE_12M_TRACK;
        seen.push_back(t);
    }
    return seen;
}

// One coded MPEG-2 picture with what its picture header says.
struct Mpeg2Picture {
    std::vector<unsigned char> bytes;
    int type = 0; // 0 I, 1 P, 2 B
    int temporalReference = 0;
    int8_t displayOffset = 0; // display minus stored position within its GOP
};

// Cuts an elementary stream at each picture, sequence or GOP header that
// begins a new picture.
inline std::vector<Mpeg2Picture> CutMpeg2(const std::vector<unsigned char>& es) {
    std::vector<Mpeg2Picture> pictures;
    size_t start = 0;
    bool seenPicture = false;
    int gopIndex = 0;
    auto finish = [&](size_t end) {
        if (!seenPicture) return;
        pictures.back().bytes.assign(es.begin() + static_cast<long>(start),
                                     es.begin() + static_cast<long>(end));
        start = end;
        seenPicture = false;
    };
    for (size_t i = 0; i + 5 < es.size(); ++i) {
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
        const unsigned char code = es[i + 3];
        if (code == 0xB3 || code == 0xB8) {
            finish(i);
            if (code == 0xB8) gopIndex = 0;
        } else if (code == 0x00) {
            finish(i);
            Mpeg2Picture p;
            p.temporalReference = (es[i + 4] << 2) | (es[i + 5] >> 6);
            const int coding = (es[i + 5] >> 3) & 7;
            p.type = coding == 1 ? 0 : coding == 2 ? 1 : 2;
            p.displayOffset = static_cast<int8_t>(p.temporalReference - gopIndex);
            ++gopIndex;
            pictures.push_back(p);
            seenPicture = true;
        }
    }
    finish(es.size());
    return pictures;
}

inline std::string Probe(const std::string& entries, const std::string& path) {
    return MediaTest::RunCommand("ffprobe -v error -show_entries " + entries + " -of csv=p=0 '" + path + "'");
}

} // namespace MxfWriterTest
