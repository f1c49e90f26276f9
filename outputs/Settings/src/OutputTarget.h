#pragma once

#include "moMediaRecord.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zRefCount.h"
#include "zString.h"

#include <atomic>
#include <vector>

class OutputTargetFactory;
class moStreamBuffer;
class zCriticalRW;

// Told about a target's state changes; reference counted.
class OutputTargetNotificationSink : public zRefCount {};

// An output that the application writes itself from the program video and
// audio (the replay recorder, the virtual capture, the output plug-ins). The
// session feeds it through two shim streams; buffer handlers run under the
// target's lock taken for reading, everything that changes where buffers go
// takes it for writing.
class OutputTarget : public zRefCount {
public:
    // What the session hands to a factory and to Create for one destination.
    struct create_record {
        zString guid;
        zRecord media;
    };

    // One unit of media handed to a target: the record is the format of its
    // data, with 'mtim' (time) and 'dura' (duration) in the stream's write
    // timescale. Counted atomically; deletes itself at 0.
    class Buffer : public moMediaRecord {
    public:
        explicit Buffer(const moMediaRecord& format) : moMediaRecord(format) {}
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;

        virtual int Retain();
        virtual int Release();
        virtual void* Data() = 0;
        virtual unsigned Size() = 0;

        unsigned long long Time() const { return AsUInt64(kTime, 0); }
        unsigned long long Duration() const { return AsUInt64(kDuration, 0); }
        static constexpr unsigned int kTime = z4CC("mtim");
        static constexpr unsigned int kDuration = z4CC("dura");

    protected:
        ~Buffer() override = default;

    private:
        std::atomic<int> fCount{1};
    };

    OutputTarget(OutputTargetFactory* factory);
    // Tells the factory first, so that it never hands out a dying target.
    ~OutputTarget() override;
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    virtual int CanOutputFormat(moMediaRecord& format, bool flag);
    virtual int SetFormat(const moMediaRecord& format);
    virtual const moMediaRecord& GetInputVideoFormat() const { return fInputVideo; }
    virtual const moMediaRecord& GetInputAudioFormat() const { return fInputAudio; }
    virtual bool OutputsAudio() const { return true; }
    virtual bool OutputsVideo() const { return true; }
    virtual const moMediaRecord& GetEncodedVideoFormat() const { return fEncodedVideo; }
    virtual const moMediaRecord& GetEncodedAudioFormat() const { return fEncodedAudio; }
    virtual bool SupportsOutputSystem(const char* name) const;
    // Once per target, with every create record that mapped to it.
    virtual int Create(const std::vector<const create_record*>& records, zRecord& error);
    virtual int Destroy(const char* guid);
    virtual int Connect(const char* guid, const zRecord& destination, zRecord& error);
    virtual int Disconnect(const char* guid, zRecord& error);
    virtual void BeginOutputWrite();
    virtual void EndOutputWrite();
    virtual int VideoBufferProduced(Buffer* buffer);
    virtual int AudioBufferProduced(Buffer* buffer, long long time, unsigned frames);
    virtual void SetNotificationSink(OutputTargetNotificationSink* sink);

    void WriteLock();
    void WriteUnlock();

    OutputTargetFactory* Factory() const { return fFactory; }
    OutputTargetNotificationSink* NotificationSink() const { return fSink; }

protected:
    moMediaRecord fInputAudio;
    moMediaRecord fInputVideo;
    moMediaRecord fEncodedVideo;
    moMediaRecord fEncodedAudio;

private:
    OutputTargetNotificationSink* fSink = nullptr;
    zCriticalRW* fLock;
    OutputTargetFactory* fFactory;
};

// A buffer holding its own copy of the bytes.
class zBufferWrapper : public OutputTarget::Buffer {
public:
    zBufferWrapper(const moMediaRecord& format, const void* data, unsigned size);
    void* Data() override { return fBytes.GetData(); }
    unsigned Size() override { return fBytes.GetSize(); }

private:
    zBuffer fBytes;
};

// A buffer over a stream buffer of the output library, without a copy: while
// it lives the stream buffer keeps its writing reference and stays out of its
// group.
class StreamBufferWrapper : public OutputTarget::Buffer {
public:
    StreamBufferWrapper(const moMediaRecord& format, moStreamBuffer& buffer);
    void* Data() override;
    unsigned Size() override;

protected:
    ~StreamBufferWrapper() override;

private:
    moStreamBuffer& fBuffer;
};

struct outputtarget_factory_description {
    char name[255];
    char guid[37];
};

// Makes output targets for the presets whose "output_system" it serves.
class OutputTargetFactory : public zRefCount {
public:
    // 0 and a target (one reference for the caller), or -1.
    virtual int CreateCompatibleOutputTarget(const char* guid, const zRecord& media, OutputTarget** out) = 0;
    virtual void GetDescription(outputtarget_factory_description& out) = 0;
    // The target is being destroyed.
    virtual void remove_output_target(OutputTarget* target) = 0;
};
