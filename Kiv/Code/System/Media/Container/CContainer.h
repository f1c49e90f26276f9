#pragma once

#include "CObject.h"
#include "Media/CPropertyBag.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CAudioSample;
class CByteArray;
class CContainerContext;
class CContainerDataReference;
class CMediaSample;
class CMediaSampleDataReference;
class CMemoryDataReference;
class CStream;
class CString;
class CSubtitleProperties;
class CSubtitleSample;
class CVideoProperties;
class CVideoSample;
template <typename T> class CValueList;

// What every container reader and writer shares: its format code (the object
// type), a property bag, the context that says where its files are, the
// sizing of its queues and buffers and a ready flag that releases every
// thread waiting on its tracks when it turns false.
class CContainer : public CObject, public IProperties {
public:
    static constexpr int DefaultQueueSize = 256;
    static constexpr int DefaultCacheSize = 16384;
    static constexpr int DefaultSilenceLimit = 3000;

    explicit CContainer(uint32_t format);
    ~CContainer() override;

    virtual const char* GetFormatName();
    // "queue_size", "cache_size" and "silence_limit" (4 bytes each) here; others in the bag.
    int GetProperty(const char* key, int length, unsigned char* buffer) const override;
    int SetProperty(const char* key, int length, const unsigned char* bytes) override;
    using IProperties::GetProperty;
    using IProperties::SetProperty;
    // RESULT_ARGUMENT_NULL for none; the old context stays then.
    virtual int SetContext(CContainerContext* context);
    virtual CValueList<uint32_t>* GetVideoFormats();
    virtual int GetVideoMediaCount();
    // The track's properties with a reference added, or null.
    virtual CVideoProperties* GetVideoProperties(int index);
    virtual CValueList<uint32_t>* GetAudioFormats();
    virtual int GetAudioMediaCount();
    virtual CAudioProperties* GetAudioProperties(int index);
    virtual CValueList<uint32_t>* GetSubtitleFormats();
    virtual int GetSubtitleMediaCount();
    virtual CSubtitleProperties* GetSubtitleProperties(int index);
    virtual int BeginIndex() = 0;
    virtual int EndIndex() = 0;
    virtual bool IsVideoReady(int index);
    virtual bool IsAudioReady(int index);
    virtual bool IsSubtitleReady(int index);
    // True at once when a track is ready; otherwise one wait of at most
    // milliseconds on the container's monitor, then the tracks are asked again.
    virtual bool WaitForMedia(int milliseconds);
    virtual bool IsReady();
    virtual int SetReady(bool value);
    const PropertyAccessor* GetPropertyAccessors() const override;

    // The keys shown to users, ended by an empty row.
    static const PropertyAccessor Accessors[];
    // Value formatters of the accessor table.
    static int GetMovTimeCodeMode(const IProperties* properties, const char* key, CString*& text);
    static int GetMovCaptionType(const IProperties* properties, const char* key, CString*& text);
    static int GetMxfDataContainer(const IProperties* properties, const char* key, CString*& text);
    static int GetWavUmid(const IProperties* properties, const char* key, CString*& text);

    // With a reference added, or null.
    CContainerContext* GetContext() const;
    int GetQueueSize() const { return queueSize; }
    int SetQueueSize(int value) {
        queueSize = value;
        return 0;
    }
    // How long a track's pass waits for a track that has fallen silent while
    // another track's producer waits on its full queue (milliseconds); the
    // tracks take it when their index begins.
    int GetSilenceLimit() const { return silenceLimit; }
    int GetCacheSize() const { return cacheSize; }
    int SetCacheSize(int value) {
        cacheSize = value;
        return 0;
    }
    // How many tracks' producers wait on a full queue; under the container's lock.
    int GetBlockedProducers() const { return blockedProducers; }
    void AddBlockedProducers(int delta) { blockedProducers += delta; }
    // The tracks' consumer wakes a producer waiting on a full queue once a
    // run of samples is free (GetSample), not at every sample; only for a
    // consumer that waits on the container's monitor in GetSample and
    // TakeSamples alone, which tell the producer before they sleep.
    bool WakesProducersInRuns() const { return producersWokenInRuns; }
    void SetWakesProducersInRuns(bool value) { producersWokenInRuns = value; }
    // A track's consumer took from a full queue, whose producer may wait for
    // room (in AddSample or WaitForMedia), and has not woken it yet; under
    // the container's lock.
    void OweRoom() { roomOwed = true; }
    bool IsRoomOwed() const { return roomOwed; }
    // Whether room was owed; it is not any more.
    bool TakeRoomOwed() {
        const bool owed = roomOwed;
        roomOwed = false;
        return owed;
    }

private:
    bool AnyTrackReady();

    int blockedProducers = 0;
    bool roomOwed = false;
    bool producersWokenInRuns = false;

    int queueSize = DefaultQueueSize;
    int cacheSize = DefaultCacheSize;
    int silenceLimit = DefaultSilenceLimit;
    CContainerContext* context = nullptr;
    bool ready = true;
};

// A container that reads: its probe hook, sample reading by kind and the
// lazy loading of sample bytes and metadata.
class CContainerReader : public CContainer {
public:
    explicit CContainerReader(uint32_t format);
    ~CContainerReader() override;

    // A reader chosen by probing the context's first file, with the context
    // set; null on any failure.
    static CContainerReader* Create(CContainerContext* context);
    static CContainerReader* Create(const CString* path);
    // A reader of the code with the context set; no probing.
    static CContainerReader* Create(CContainerContext* context, uint32_t code);
    static CContainerReader* Create(const CString* path, uint32_t code);

    // "read_timeout" (4 bytes) here; others to the container.
    int GetProperty(const char* key, int length, unsigned char* buffer) const override;
    int SetProperty(const char* key, int length, const unsigned char* bytes) override;
    using IProperties::GetProperty;
    using IProperties::SetProperty;

    // The probe score for a stream; 0 here.
    virtual int Validate(CStream* stream);
    virtual int ReadVideoSample(CVideoSample*& sample);
    virtual int ReadVideoData(CVideoSample* sample);
    virtual int ReadVideoMetadata(CVideoSample* sample);
    virtual int ReadVideoSample(int media, CVideoSample*& sample);
    virtual int ReadVideoData(int media, CContainerDataReference* reference, CMemoryDataReference*& out);
    virtual int ReadVideoMetadata(int media, uint32_t elementType, CContainerDataReference* reference,
                                  CMemoryDataReference*& out);
    virtual int ReadAudioSample(int media, CAudioSample*& sample);
    virtual int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out);
    virtual int ReadAudioMetadata(int media, uint32_t elementType, CContainerDataReference* reference,
                                  CMemoryDataReference*& out);
    virtual int ReadSubtitleSample(int media, CSubtitleSample*& sample);
    virtual int ReadSubtitleData(int media, CContainerDataReference* reference, CMemoryDataReference*& out);
    virtual int ReadSubtitleMetadata(int media, uint32_t elementType, CContainerDataReference* reference,
                                     CMemoryDataReference*& out);

    int GetReadTimeout() const { return readTimeout; }
    int SetReadTimeout(int milliseconds) {
        readTimeout = milliseconds;
        return 0;
    }

    // Replace a sample's container reference by the bytes it names.
    int ReadVideoData(int media, CVideoSample* sample);
    int ReadAudioData(int media, CAudioSample* sample);
    int ReadSubtitleData(int media, CSubtitleSample* sample);
    // Attach and detach the sample's metadata and load its elements.
    int ReadVideoMetadata(int media, CVideoSample* sample);
    int ReadAudioMetadata(int media, CAudioSample* sample);

    // The first file the context lists.
    int OpenStream(CStream*& stream);
    int OpenStream(const CString* name, CStream*& stream);

    // Reads as many bytes as the buffer holds at position, under the stream's monitor.
    static int ReadData(CStream* stream, int64_t position, CByteArray* buffer);
    // Like ReadData, but the bytes the file does not hold (past its end) read as zeros: for
    // formats that fill a frame cut short with silence.
    static int ReadDataPadded(CStream* stream, int64_t position, CByteArray* buffer);
    static int ReadData(CStream* stream, CContainerDataReference* reference, CByteArray*& bytes);
    static int ReadData(CStream* stream, CContainerDataReference* reference, CMemoryDataReference*& out);
    static int ReadVideoData(CStream* stream, CVideoProperties* properties,
                             CContainerDataReference* reference, CMemoryDataReference*& out);

private:
    int readTimeout = 0;
};

// A container that writes: its output name and extension.
class CContainerWriter : public CContainer {
public:
    explicit CContainerWriter(uint32_t format);
    ~CContainerWriter() override;

    // A writer of the code with the context set; null when none is registered.
    static CContainerWriter* Create(CContainerContext* context, uint32_t code);
    // In the path's directory, named after the file, with its extension.
    static CContainerWriter* Create(const CString* path, uint32_t code);

    virtual const char* GetDefaultExtension() = 0;
    virtual CString* GetName();
    virtual int SetName(CString* name);
    virtual CString* GetExtension();
    virtual int SetExtension(CString* extension);
    // 1: nothing added.
    virtual int AddVideoMedia(CVideoProperties* properties);
    virtual int AddAudioMedia(CAudioProperties* properties);
    virtual int AddSubtitleMedia(CSubtitleProperties* properties);
    virtual int WriteVideoSample(int media, CVideoSample* sample);
    virtual int WriteAudioSample(int media, CAudioSample* sample);
    virtual int WriteSubtitleSample(int media, CSubtitleSample* sample);

    // The name with the extension (the default one when none is set).
    int OpenStream(CStream*& stream);
    int OpenStream(const CString* name, CStream*& stream);

private:
    CString* name = nullptr;
    CString* extension = nullptr;
};

} // namespace Orvelle::Kiv
