#pragma once

#include "moStream.h"
#include "xCUnknown.h"

class moMediaRecord;
class moOutputAccessor;
class zRecord;
class zString;

// One file being read or one output session being written. Movie-file
// plug-ins implement it; the base answers -28 to every operation an
// implementation does not override.
class moMovie : public xCUnknown {
public:
    // Error codes of the movie interfaces.
    static constexpr int kErrBadArgument = -22;
    static constexpr int kErrNotSupported = -28;
    static constexpr int kErrNoStreamOfType = -1009;
    static constexpr int kErrOutputIndex = -1010;
    static constexpr int kErrBadOutputUpdate = -1011;
    static constexpr int kErrNoTracks = -1022;

    moMovie() = default;
    ~moMovie() override;

    virtual int CreateStreams(const zRecord& preset);
    // The caller receives one reference on the stream.
    virtual int GetWriteStreamForType(int kind, moStream** out);
    virtual int CreateWriteStream(moMediaRecord& format, moStream** out);
    virtual int CreateReadStream(unsigned track, moStream** out);
    virtual int CreateDiskFile(const char* path);
    virtual int ExecuteRPC(zRecord& request, zRecord& reply);
    virtual int StatisticsControl(zRecord& request, zRecord& reply);
    virtual int BeginWritingFromDestination(const zRecord& outputs, const zRecord* settings, zRecord& result);
    virtual int UpdateOutput(const moOutputAccessor& output, const zRecord* settings, zRecord& result,
                             mo_output_update update);
    virtual bool IsOutputActive(mo_output type);
    virtual int BeginWriting(const zRecord* settings);
    virtual int FinishWriting();
    virtual unsigned CountTracks() const = 0;
    virtual int TrackInformation(unsigned index, moMediaRecord& out) = 0;
    virtual unsigned FormatID() const = 0;
    virtual const char* FormatName() const = 0;
    virtual int GetDescription(zRecord& out) = 0;
    virtual int GetFileExtension(unsigned which, zString& out) = 0;
    virtual int QueryInterface(const char* name, void** out);
    virtual int AddRef();
    virtual int Release();

    // Where a writer posts its statistics messages (0: nowhere).
    void SetStatisticsObserver(int observerID) { fStatisticsObserver = observerID; }
    int StatisticsObserver() const { return fStatisticsObserver; }

    // Describes the movie in out: tagged "movie" with its format name and id,
    // one "track" child per track. -1022 (out untouched) without tracks.
    int ArchiveTracksToRecord(zRecord& out);

private:
    int fStatisticsObserver = 0;
};
