#pragma once

// H.264 from the pictures a write stream receives: converted to 4:2:0 and
// encoded by x264 into length-prefixed access units.
#include "mwPacket.h"

#include <atomic>
#include <string>

struct SwsContext;
struct x264_t;
struct x264_param_t;

class mwVideoEncoder {
public:
    struct Settings {
        int width = 320;
        int height = 240;
        float fps = 15.0f;
        int timescale = 1500; // of the times given to Encode
        int bitRateKbps = 500;
        int keyFrameInterval = 240;
        unsigned profile = 0; // 'base', 'main', 'high'; 0: main
        bool limitBitRate = false;
        bool noBFrames = false;
        // Further encoder options, "name=value" separated by ':' or blanks.
        std::string options;
        // The Y'CbCr matrix the pictures are coded and tagged with: 'r709' or
        // 'r601' (moYCbCrMatrix's codes); 0 chooses by the height.
        unsigned matrix = 0;
    };

    mwVideoEncoder() = default;
    ~mwVideoEncoder();
    mwVideoEncoder(const mwVideoEncoder&) = delete;
    mwVideoEncoder& operator=(const mwVideoEncoder&) = delete;

    // 0, or kMwErrEncoder when the encoder refuses the settings.
    int Open(const Settings& settings);
    // Size, rates and the avcC record of the open encoder.
    const mwTrackSetup& Setup() const { return fSetup; }

    // The layout of later pictures: pixel format code ('2vuy', 'yuvs', 'rgb ',
    // 'RGBA'), size and row bytes. -28 for a pixel format not taken. RGB
    // pictures are coded with the encoder's matrix; Y'CbCr ones are taken as
    // already coded with it.
    int SetSource(unsigned pixelFormat, int width, int height, int rowBytes);
    static bool TakesPixelFormat(unsigned pixelFormat);

    // The next picture becomes a key frame that a new output can start from.
    void RequestKeyFrame() { fKeyRequested = true; }
    // Encodes one picture at time; the access units that came out are appended.
    // Pictures not after the last one are skipped.
    int Encode(const void* data, size_t size, int64_t time, std::vector<mwPacketRef>& out);
    // Drains the pictures the encoder still holds.
    int Flush(std::vector<mwPacketRef>& out);

private:
    int emit(int frameSize, const void* nals, const void* picture, std::vector<mwPacketRef>& out);

    x264_t* fEncoder = nullptr;
    SwsContext* fScaler = nullptr;
    mwTrackSetup fSetup;
    int fSourceFormat = -1; // AVPixelFormat
    int fSourceWidth = 0;
    int fSourceHeight = 0;
    int fSourceRowBytes = 0;
    int64_t fLastTime = INT64_MIN;
    int64_t fFrameDuration = 1;
    bool fHD = false; // BT.709 rather than BT.601
    std::vector<uint8_t> fPlanes;
    std::atomic<bool> fKeyRequested{false};
};
