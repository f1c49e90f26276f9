#pragma once

#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerMedia.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CAudioProperties;
class CMediaProperties;
class CMpeg4DataReference;
class CMpeg4ImageDescription;
class CMpeg4Media;
class CMpeg4Movie;
class CMpeg4SoundDescription;
class CMpeg4Track;
class CMpeg4Writer;
class CStream;
class CThread;
class CVideoProperties;

class CMpeg4ContainerWriter;

// One track of an MP4 being recorded: takes about a second of its queue per
// pass and appends it to the media data.
class CMpeg4MediaWriter : public CContainerMediaWriter {
public:
    CMpeg4MediaWriter(CMpeg4ContainerWriter* writer, CMediaProperties* properties);
    ~CMpeg4MediaWriter() override;

    // more is cleared when this track still took samples.
    virtual int WriteFragment(bool& more) = 0;

    CMpeg4Track* GetTrack() const { return track; }
    CMpeg4Media* GetMedia() const { return media; }
    int64_t GetDurationWritten() const { return durationWritten; }

protected:
    // Takes samples worth one more second of media (time scale T) into list.
    int TakePass(int64_t timeScale, std::vector<CMediaSample*>& list, bool& more);
    // Releases the samples of a pass; the list keeps its room for the next one.
    static void ReleasePass(std::vector<CMediaSample*>& list);
    // Adds the edit of one sample; returns the media time used.
    int AddEdit(CMediaSample* sample, int length, int64_t mediaTime);

    CMpeg4ContainerWriter* container;
    CMediaProperties* properties;
    CMpeg4Track* track = nullptr;
    CMpeg4Media* media = nullptr;
    int64_t durationWritten = 0;
    int64_t passCount = 0;
    // The samples of the pass being written.
    std::vector<CMediaSample*> pass;
};

class CMpeg4VideoWriter : public CMpeg4MediaWriter {
public:
    CMpeg4VideoWriter(CMpeg4ContainerWriter* writer, CVideoProperties* properties);

    int BeginIndex() override;
    int EndIndex() override;
    int WriteFragment(bool& more) override;
    virtual int AddExtensions(CMpeg4ImageDescription* description);

    // The reserve estimate of the track's sample tables in bytes.
    int64_t GetEstimate() const;
    CVideoProperties* GetVideoProperties() const;

private:
    int WriteSample(CMediaSample* sample);

    uint32_t descriptionType = 0;
};

class CMpeg4AudioWriter : public CMpeg4MediaWriter {
public:
    CMpeg4AudioWriter(CMpeg4ContainerWriter* writer, CAudioProperties* properties);

    int BeginIndex() override;
    int WriteFragment(bool& more) override;
    virtual int AddExtensions(CMpeg4SoundDescription* description);

    int64_t GetEstimate() const;
    CAudioProperties* GetAudioProperties() const;

private:
    int WriteSample(CMediaSample* sample);
};

// Records an ISO base media file while its media is produced: one index
// thread drains the track queues into the media data and keeps the movie box
// on disk current every few passes, in front of the media with fast start.
class CMpeg4ContainerWriter : public CContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("mp4 ");
    // Passes between two movie updates unless "mpeg4.moov_rate" says otherwise.
    static constexpr int32_t kDefaultMovieRate = 2;

    CMpeg4ContainerWriter();
    ~CMpeg4ContainerWriter() override;

    // Registers the writer ('mp4 ') under the display name.
    static int Register(const char* name);

    int GetProperty(const char* key, int length, unsigned char* buffer) const override;
    int SetProperty(const char* key, int length, const unsigned char* bytes) override;
    using IProperties::GetProperty;
    using IProperties::SetProperty;

    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    int GetAudioMediaCount() override;
    CAudioProperties* GetAudioProperties(int index) override;
    int BeginIndex() override;
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    bool IsAudioReady(int index) override;
    const char* GetDefaultExtension() override { return "mp4"; }
    int AddVideoMedia(CVideoProperties* properties) override;
    int AddAudioMedia(CAudioProperties* properties) override;
    int WriteVideoSample(int media, CVideoSample* sample) override;
    int WriteAudioSample(int media, CAudioSample* sample) override;

    virtual int BeginIndexImpl();
    virtual int EndIndexImpl();
    virtual uint16_t GetMediaLanguage(CMediaProperties* properties);
    virtual CMpeg4DataReference* NewDataReference();
    virtual int WriteFragment(bool& more);

    // Services of the track writers.
    int64_t GetPosition() const;
    int AlignPosition();
    int WriteData(const unsigned char* bytes, int count);
    int WriteInt32(int32_t value);
    // Borrowed; null outside BeginIndex..EndIndex.
    CMpeg4Writer* GetFileWriter() const { return fileWriter; }
    CMpeg4Movie* GetMovie() const;
    uint32_t GetMajorBrand() const;

    bool GetFastStart() const { return fastStart; }
    int32_t GetMovieRate() const { return movieRate; }
    int64_t GetFreeSize() const { return freeSize; }
    int64_t GetAlignment() const { return alignment; }
    bool GetTrimAudio() const { return trimAudio; }
    int64_t GetReserveEnd() const { return reserveEnd; }

protected:
    // For file formats built on this writer.
    explicit CMpeg4ContainerWriter(uint32_t componentId);
    // Stops and joins the index thread; derived writers call it before they
    // release what the thread uses.
    void JoinIndexThread();
    // Adds bytes to the fast-start reserve before it is rounded.
    void AddReserve(int64_t bytes) { reserveEnd += bytes; }
    // The track writers a derived file format makes for its media.
    virtual CMpeg4VideoWriter* NewVideoWriter(CVideoProperties* properties);
    virtual CMpeg4AudioWriter* NewAudioWriter(CAudioProperties* properties);
    // Borrowed.
    CMpeg4VideoWriter* GetVideoWriter() const { return videoWriter; }
    const std::vector<CMpeg4AudioWriter*>& GetAudioWriters() const { return audioWriters; }

private:
    class CBackgroundSync;

    static void* IndexThread(void* argument);
    // Hands what the stream buffers to the file beneath it.
    int WriteBack();
    // Makes a movie update durable: at once, or on the sync thread for a file.
    int SyncUpdate();
    // Waits for the update's sync in flight; its result.
    int FinishSync();
    void StopSync();
    int WriteIndex();
    int WriteMovie(int& counter);
    // In front when it fits the reserve, else at the end of the file.
    int PutMovie(bool final);
    bool MovieFitsInFront();
    int WriteFront();

    bool fastStart = true;
    // A recording cut short (a crash, a kill, a power cut) keeps what the
    // last movie update covered: by default it lags the media by two passes,
    // and the media it lists is written through before it.
    int32_t movieRate = kDefaultMovieRate;
    int64_t freeSize = 0;
    int64_t alignment = 512;
    bool trimAudio = false;
    CMpeg4VideoWriter* videoWriter = nullptr;
    std::vector<CMpeg4AudioWriter*> audioWriters;
    CStream* stream = nullptr;
    CMpeg4Writer* fileWriter = nullptr;
    CThread* thread = nullptr;
    // Syncs movie updates of a file while the index thread goes on; null for
    // other streams, which are flushed in place.
    CBackgroundSync* backgroundSync = nullptr;
    int64_t reserveEnd = 0;
    // Set once the movie box has left the reserve; it then stays at the end.
    bool movieAtEnd = false;
};

} // namespace Orvelle::Kiv
