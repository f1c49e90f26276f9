#pragma once

#include "moMediaRecord.h"
#include "vcfMediaRecords.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vcf {
class SharedMemoryHeader;
class SharedMemoryServer;
} // namespace vcf

// One source image and the byte count that holds it.
struct SharedMemoryFrame {
    const void* bytes;
    uint32_t count;
};

// Converts one image of the set video format into a ring slot, behind the
// video type payload: '2vuy' is copied, 32-bit B, G, R, A converted, any other
// source becomes an image of zero bytes.
class SharedMemoryTransformer : public vcf::IMediaSampleCallback {
public:
    SharedMemoryTransformer(int width, int height, uint32_t sourcePixels, int sourceRowBytes,
                            const uint8_t* videoPayload);
    int SetMediaSample(vcf::MediaSampleCallback&, void*, const uint8_t*, int) override { return 0; }
    // context: the SharedMemoryFrame to convert.
    int GetMediaSample(vcf::MediaSampleCallback& sample, void* context, uint8_t* buffer, int capacity,
                       int* length) override;

private:
    int fWidth, fHeight;
    uint32_t fSourcePixels;
    int fSourceRowBytes;
    const uint8_t* fPayload;
};

// Writes the program video and audio into the shared-memory channels that the
// virtual camera and the virtual microphone read: the rights and the header
// channel from the start, each ring once its format is known. A failure of the
// channels is sticky: from the next call on every call answers kErrSharedMemory.
//
// Video is written by one thread at a time. The ...Now calls are for a thread
// that must never wait for the readers: what the readers hold up is left
// undone, they answer kUnfinished, and FinishVideo (on a thread that may wait)
// does it before any other video call.
class SharedMemoryMediaWriter {
public:
    static constexpr int kErrSharedMemory = -61301;
    static constexpr int kUnfinished = 1;
    static constexpr int kBusy = 2;

    explicit SharedMemoryMediaWriter(const char* restrictions);
    virtual ~SharedMemoryMediaWriter();
    SharedMemoryMediaWriter(const SharedMemoryMediaWriter&) = delete;
    SharedMemoryMediaWriter& operator=(const SharedMemoryMediaWriter&) = delete;

    virtual int SetVideoFormat(const moMediaRecord& format);
    // time in 1/3000 s; count bytes of one image of the set format (a
    // shorter source gives a black image rather than being read past its end).
    virtual int WriteVideo(const void* bytes, long long time, uint32_t count);
    // As SetVideoFormat; the header is left for FinishVideo while a reader
    // holds it. kBusy, having done nothing, while the audio format is being set.
    virtual int SetVideoFormatNow(const moMediaRecord& format);
    // As WriteVideo, the image going straight from bytes into the ring's next
    // slot; its publication is left for FinishVideo while a reader holds the
    // ring or the header of its format is not out yet.
    virtual int WriteVideoNow(const void* bytes, long long time, uint32_t count);
    // Sends what the ...Now calls left: the header, then the picture, waiting
    // for the readers as SetVideoFormat and WriteVideo do.
    virtual int FinishVideo();
    virtual int SetAudioFormat(const moMediaRecord& format);
    // time in sample frames.
    virtual int WriteAudio(const void* bytes, long long time, uint32_t count, uint32_t frames);

    int Error() const { return fError.load(); }
    // Video row bytes and image size for a width and height.
    static int RowBytes(int width);

private:
    void fail();
    int write_headers(bool wait);
    int set_video_format(const moMediaRecord& format, bool wait);
    void send_due_headers();
    int fill_video(const void* bytes, long long time, uint32_t count, long long& stop);

    moMediaRecord fVideoFormat;
    moMediaRecord fAudioFormat;
    std::atomic<int> fError{0};
    std::unique_ptr<vcf::SharedMemoryHeader> fHeader;
    std::unique_ptr<vcf::SharedMemoryServer> fVideo;
    std::unique_ptr<vcf::SharedMemoryServer> fAudio;
    std::unique_ptr<vcf::SharedMemoryHeader> fRights;
    std::unique_ptr<uint8_t[]> fVideoPayload;
    vcf::_MEDIA_TYPE fVideoType;
    vcf::_MEDIA_TYPE fAudioType;
    std::atomic<long long> fLastVideoStop{0};
    std::atomic<bool> fHeadersDue{false}; // changed under fFormatLock
    bool fPictureDue = false;             // filled, not yet published
    long long fDueStop = 0;
    std::unique_ptr<SharedMemoryTransformer> fTransformer;
    std::unique_ptr<uint8_t[]> fAudioPayload;
    long long fLastAudioStop = 0;
    std::mutex fFormatLock;
};
