#pragma once
// AS-02 bundles ('as02'): one complete single-track MXF file per track in the
// sub-folder "media.dir" (N_1.mxf for the video of a writer named N, N_2.mxf
// onward for its audio) and the version file N.mxf, an OP1b header that
// describes the tracks together. Written on the caller's thread.
#include "Media/CTimeCode.h"
#include "Media/Container/CContainer.h"
#include "RObject.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CAudioProperties;
class CMxfAs02ContainerWriter;
class CMxfJpeg2000PictureFrame;
class CMxfOp1aPictureWriter;
class CMxfOp1aSoundWriter;
class CMxfOp1aWriter;
class CMxfOp1bWriter;
class CMxfPartition;
class CVideoProperties;

// One track file.
class CMxfAs02MediaWriter : public CObject {
public:
    CMxfAs02MediaWriter(CMxfAs02ContainerWriter* owner, int track);
    ~CMxfAs02MediaWriter() override;

    // Makes the track's writer, hands it to the version writer and writes
    // the file's header, index and essence partitions.
    virtual int BeginIndex(CMxfOp1bWriter* version) = 0;
    // The footer and random index pack, then the header, index and essence
    // partitions again in place.
    virtual int EndIndex();

protected:
    int StartFile(CMxfOp1aWriter* made);
    bool IsOpen() const { return stream != nullptr; }

    CMxfAs02ContainerWriter* container; // the owner, not counted
    int track;
    CStream* stream = nullptr;
    RObject<CMxfOp1aWriter> writer;
    RObject<CMxfPartition> index;
    RObject<CMxfPartition> essence;
    CTimeCode timeCode;
    int64_t count = 0;
};

class CMxfAs02VideoWriter : public CMxfAs02MediaWriter {
public:
    CMxfAs02VideoWriter(CMxfAs02ContainerWriter* owner, CVideoProperties* properties);
    ~CMxfAs02VideoWriter() override;

    int BeginIndex(CMxfOp1bWriter* version) override;
    int WriteSample(CVideoSample* sample);
    CVideoProperties* GetProperties() const { return properties; }

private:
    CVideoProperties* properties;
    RObject<CMxfOp1aPictureWriter> picture;
    // A JPEG 2000 picture whose properties carry no SIZ marker or COD body
    // takes the first codestream's; the header rewritten at the end holds it.
    RObject<CMxfJpeg2000PictureFrame> jpeg2000;
    bool takesSize = false;
    bool takesCodingStyle = false;
};

class CMxfAs02AudioWriter : public CMxfAs02MediaWriter {
public:
    CMxfAs02AudioWriter(CMxfAs02ContainerWriter* owner, int track, CAudioProperties* properties);
    ~CMxfAs02AudioWriter() override;

    int BeginIndex(CMxfOp1bWriter* version) override;
    int WriteSample(CAudioSample* sample);
    CAudioProperties* GetProperties() const { return properties; }

private:
    CAudioProperties* properties;
    RObject<CMxfOp1aSoundWriter> sound;
};

class CMxfAs02ContainerWriter : public CContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("as02");
    static constexpr int MaximumAudioMedia = 32;

    CMxfAs02ContainerWriter();
    ~CMxfAs02ContainerWriter() override;

    static int Register(const char* name);

    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    int GetAudioMediaCount() override;
    CAudioProperties* GetAudioProperties(int index) override;
    int BeginIndex() override;
    // Finishes every track file, then writes the version file.
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    bool IsAudioReady(int index) override;
    bool WaitForMedia(int) override { return true; }
    const char* GetDefaultExtension() override { return "mxf"; }
    // RESULT_ARRAY_FULL past one video or 32 audio media; media added
    // between BeginIndex and EndIndex: RESULT_BAD_ORDER_ERROR.
    int AddVideoMedia(CVideoProperties* properties) override;
    int AddAudioMedia(CAudioProperties* properties) override;
    // A wrong index: RESULT_ERROR; a null sample writes nothing.
    int WriteVideoSample(int index, CVideoSample* sample) override;
    // A wrong index: RESULT_ARGUMENT_OUT_OF_RANGE; a null sample writes nothing.
    int WriteAudioSample(int index, CAudioSample* sample) override;

    // Track 0: the version file; others the track files in "media.dir"
    // (the caller's reference; null without a name).
    CString* GetFileName(int track);

private:
    RObject<CMxfOp1bWriter> version;
    RObject<CMxfAs02VideoWriter> video;
    std::vector<RObject<CMxfAs02AudioWriter>> audio;
    // Tracks are fixed from BeginIndex to EndIndex.
    bool begun = false;
};

namespace ContainerWriterInventory {
int AddMxfAs02ContainerWriter(const char* name);
} // namespace ContainerWriterInventory

} // namespace Orvelle::Kiv
