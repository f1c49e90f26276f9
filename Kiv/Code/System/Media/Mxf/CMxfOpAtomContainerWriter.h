#pragma once
// The container writer of OP-Atom MXF ('atom'): one clip-wrapped file per
// track (N.mxf for the video of a writer named N, NA00.mxf, NA01.mxf, ... for
// its audio), all of one recording. Samples are written on the caller's
// thread as they arrive: no queues, no partition breaks.
#include "Media/CTimeCode.h"
#include "Media/Container/CContainer.h"
#include "RObject.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CAudioProperties;
class CMxfOpAtomContainerWriter;
class CMxfOpAtomWriter;
class CMxfOpAtomWriterPackage;
class CMxfPartition;
class CVideoProperties;

// One track file.
class CMxfOpAtomMediaWriter : public CObject {
public:
    CMxfOpAtomMediaWriter(CMxfOpAtomContainerWriter* owner, int trackIndex);
    ~CMxfOpAtomMediaWriter() override;

    // Makes the track's element and writer and registers it with the package.
    virtual int Initialize(CMxfOpAtomWriterPackage* package) = 0;
    // The final time code and duration.
    virtual int Finalize();
    // Opens the file and writes its header and body partitions.
    virtual int BeginIndex();
    // Pads, writes the footer, rewrites header and body, closes the file.
    virtual int EndIndex();

    int64_t GetCount() const { return count; }

protected:
    // The common end of Initialize.
    int InitializeWriter(CMxfOpAtomWriter* made);
    bool IsOpen() const { return stream != nullptr; }

    CMxfOpAtomContainerWriter* container; // the owner, not counted
    int trackIndex;
    CStream* stream = nullptr;
    RObject<CMxfOpAtomWriter> writer;
    RObject<CMxfPartition> body;
    CTimeCode timeCode;
    int64_t count = 0;
};

class CMxfOpAtomVideoWriter : public CMxfOpAtomMediaWriter {
public:
    CMxfOpAtomVideoWriter(CMxfOpAtomContainerWriter* owner, CVideoProperties* properties);
    ~CMxfOpAtomVideoWriter() override;

    int Initialize(CMxfOpAtomWriterPackage* package) override;
    // Not open: RESULT_BAD_ORDER_ERROR.
    int WriteSample(CVideoSample* sample);
    CVideoProperties* GetProperties() const { return properties; }

private:
    CVideoProperties* properties;
};

class CMxfOpAtomAudioWriter : public CMxfOpAtomMediaWriter {
public:
    CMxfOpAtomAudioWriter(CMxfOpAtomContainerWriter* owner, int trackIndex, CAudioProperties* properties);
    ~CMxfOpAtomAudioWriter() override;

    int Initialize(CMxfOpAtomWriterPackage* package) override;
    int WriteSample(CAudioSample* sample);
    CAudioProperties* GetProperties() const { return properties; }

private:
    CAudioProperties* properties;
};

class CMxfOpAtomContainerWriter : public CContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("atom");

    CMxfOpAtomContainerWriter();
    ~CMxfOpAtomContainerWriter() override;

    static int Register(const char* name);

    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    int GetAudioMediaCount() override;
    CAudioProperties* GetAudioProperties(int index) override;
    int BeginIndex() override;
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    bool IsAudioReady(int index) override;
    bool WaitForMedia(int) override { return true; }
    const char* GetDefaultExtension() override { return "mxf"; }
    // A second video media: RESULT_ARRAY_FULL; media added between
    // BeginIndex and EndIndex: RESULT_BAD_ORDER_ERROR.
    int AddVideoMedia(CVideoProperties* properties) override;
    int AddAudioMedia(CAudioProperties* properties) override;
    // A wrong index: RESULT_ARGUMENT_OUT_OF_RANGE; a null sample writes nothing.
    int WriteVideoSample(int index, CVideoSample* sample) override;
    int WriteAudioSample(int index, CAudioSample* sample) override;

    // The file name of a track (0 video, n the n-th audio track); null
    // without a name (the caller's reference).
    CString* GetFileName(int trackIndex);

private:
    RObject<CMxfOpAtomVideoWriter> video;
    std::vector<RObject<CMxfOpAtomAudioWriter>> audio;
    RObject<CMxfOpAtomWriterPackage> package;
    // Tracks are fixed from BeginIndex to EndIndex.
    bool begun = false;
};

namespace ContainerWriterInventory {
// Registers the OP-Atom writer under the name.
int AddMxfOpAtomContainerWriter(const char* name);
} // namespace ContainerWriterInventory

} // namespace Orvelle::Kiv
