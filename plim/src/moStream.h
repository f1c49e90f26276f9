#pragma once

#include "xCUnknown.h"

class moMediaRecord;
class moStreamBuffer;
class moStreamBufferGroup;
class zRecord;

// Output types (also declared beside moOutputAccessor): 1 file recording, 2
// network stream; the application uses further values, so this stays an int.
using mo_output = int;

// What UpdateOutput is asked to do with one output.
typedef int mo_output_update;
constexpr mo_output_update kMoOutputUpdateAdd = 1;
constexpr mo_output_update kMoOutputUpdateRemove = 2;
constexpr mo_output_update kMoOutputUpdateEnabled = 3;

// Flag bit of mo_output_statistics::flags: the second counter is meaningful.
constexpr unsigned kMoOutputStatsHasSecondCounter = 2;

// Writer performance as a stream last measured it.
struct mo_perf_stats {
    long long samples_written = 0;
    long long samples_dropped = 0;
    long long bytes_written = 0;
    double average_write_micros = 0.0;
    double bits_per_second = 0.0;
};

// What an output stream reports to the output consumer, which ors the flags
// of all streams and sums the counters (the second one only while flag bit 2
// is set in the total).
struct mo_output_statistics {
    unsigned flags = 0;
    long long counter = 0;
    long long second_counter = 0;
};

// One video or audio track of a movie: read from a file, or written to the
// outputs of a writing movie. Every operation has a default, so that an
// implementation overrides only what it supports; -28 means "not supported".
class moStream : public xCUnknown {
public:
    moStream() = default;
    ~moStream() override;

    virtual long long Timescale() const;
    virtual long long Duration() const;
    virtual long long CurrentTime() const;
    virtual long long CurrentSample() const;
    virtual long long SampleForTime(long long time) const;
    virtual int ID() const;
    // The format in which a reader wants the samples delivered.
    virtual int SetFormat(const moMediaRecord& format);
    virtual int SeekToTime(long long time, unsigned flags);
    virtual void Sleep();
    virtual void Wake();
    virtual int GetNextSampleTime(long long time, long long* out);
    virtual int ReadSample(void* buffer, unsigned size, unsigned* outSize, int flags);
    virtual int InitalizeWritingWithGroup(moStreamBufferGroup& group);
    virtual int WriteSample(void* data, unsigned size, long long time, unsigned sampleCount,
                            long long duration, zRecord& metadata);
    // Writes the buffer through the raw form, then gives back the buffer's
    // writing reference, whatever the raw write answered.
    virtual int WriteSample(moStreamBuffer& buffer, long long time, zRecord& metadata, int flags);
    virtual int GetInFlightWriteBufferCount(int* count, bool* keepsBuffers);
    virtual const moMediaRecord& DisplayFormat() const = 0;
    virtual const moMediaRecord& EncodedFormat() const = 0;
    virtual int InsertMetaData(const zRecord& metadata);
    virtual int SetRawSamples(bool raw);
    // 0 when the stream takes that format.
    virtual int CanOutputFormat(moMediaRecord& format, bool flag) const;
    virtual int GetLastStatistics(mo_perf_stats& out) const;
    virtual int GetOutputStatistics(mo_output_statistics& out);
    // Whether the writer reconnects by itself after that error.
    virtual bool OutputDoesAutoReconnectOnError(int error) const;
    virtual int QueryInterface(const char* name, void** out);
    virtual int AddRef();
    virtual int Release();
    virtual bool LastSeekRendered() const;
    // Whether the last read wrote a picture at all, if not the one sought (an
    // earlier frame while the sought one is still being decoded).
    virtual bool LastReadWrotePicture() const { return LastSeekRendered(); }

    // The unique id of the output this stream serves, kept for output types 1
    // and 2 only; 0 for any other type.
    int GetOutputUniqueID(mo_output type) const;
    void SetOutputUniqueID(mo_output type, int id);

private:
    int fRecordUniqueID = 0;
    int fStreamUniqueID = 0;
};
