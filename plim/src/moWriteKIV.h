#pragma once

#include <cstdint>
#include <vector>

#include "RObject.h"
#include "moAudioCompressor.h"
#include "moMediaRecord.h"
#include "moVideoCompressor.h"
#include "zRefCount.h"

class moAudioConverter;
class zCritical;

namespace Orvelle::Kiv {
class CAssetAudioWriter;
class CAssetVideoWriter;
class CAssetWriter;
class CVideoConverter;
} // namespace Orvelle::Kiv

// Writes one QuickTime movie through the media library's asset writer:
// uncompressed frames in, a ProRes or Motion-JPEG track (or the frames as
// they come) out, and 44.1 kHz stereo 16-bit PCM in, converted when the
// file's audio format differs. The tracks are built on the first write.
class moWriteKIV : public zRefCount {
public:
    moWriteKIV();
    // Closes the file: the tracks get up to three seconds to drain.
    ~moWriteKIV() override;

    // True when the asset writer could be made for the path; the file is
    // created when missing. seconds -1 announces 46,800-second tracks.
    bool Open(const char* path, int movieRate, int64_t seconds);
    void SetSourceVideoFormat(const moMediaRecord& format) { fSourceVideo = format; }
    void SetEncodedVideoFormat(const moMediaRecord& format) { fEncodedVideo = format; }
    void SetSourceAudioFormat(const moMediaRecord& format) { fSourceAudio = format; }
    void SetEncodedAudioFormat(const moMediaRecord& format) { fEncodedAudio = format; }

    // 0 when built (or already), -1 without Open, -1006 when a step failed.
    int CompleteInitialization();
    int WriteVideo(moVideoCompressor::EncodedBuffer& frame);
    // The first three arguments are not used.
    int WriteAudioPacket(moAudioCompressor::EncodedBuffer* buffer, int packet, int64_t time,
                         const unsigned char* data, int size);

    // What the tracks were built with (for inspection).
    const moMediaRecord& SourceAudioFormat() const { return fSourceAudio; }
    bool IsInitialized() const { return fInitialized; }
    size_t ConversionBufferSize() const { return fConversion.size(); }
    int BytesPerAudioPacket() const { return fBytesPerPacket; }

private:
    int InitializeVideo();
    int InitializeAudio();
    void Close();

    Orvelle::Kiv::RObject<Orvelle::Kiv::CAssetWriter> fAssetWriter;
    Orvelle::Kiv::RObject<Orvelle::Kiv::CAssetVideoWriter> fVideoWriter;
    Orvelle::Kiv::RObject<Orvelle::Kiv::CAssetAudioWriter> fAudioWriter;
    zCritical* fAudioLock;
    zCritical* fVideoLock;
    moMediaRecord fSourceVideo;
    moMediaRecord fEncodedVideo;
    moMediaRecord fSourceAudio;
    moMediaRecord fEncodedAudio;
    Orvelle::Kiv::RObject<Orvelle::Kiv::CVideoConverter> fPixelConverter;
    bool fInitialized = false;
    zCritical* fInitLock;
    bool fCompressedVideo = false;
    int fBytesPerPacket = -1;
    moAudioConverter* fAudioConverter = nullptr;
    std::vector<unsigned char> fConversion;
    int fMovieRate = 0;
    int64_t fTrackSeconds = -1;
};
