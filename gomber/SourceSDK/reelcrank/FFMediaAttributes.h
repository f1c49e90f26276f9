#pragma once

#include <string>

// What the engine knows of the stream it plays. Rates are bits per second, measured over the
// packets read (0 until a second of the stream has been read).
class FFMediaAttributes {
public:
    int videoCodec = 0; // the decoder's codec id, 0 without video
    int width = 0;
    int height = 0;
    double frameRate = 0;
    int audioCodec = 0;
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    long long totalBitRate = 0;
    long long videoBitRate = 0;
    long long audioBitRate = 0;

    // The codec's short name ("h264", "mjpeg"); "none" for 0.
    static std::string getCodecString(int codecId);
    // width:height reduced to its lowest terms (0:0 when either is not positive).
    static void getVideoAspectRatio(int width, int height, int& horizontal, int& vertical);
    std::string getChannelString() const;
    std::string getTotalBitRateString() const;
    std::string getAudioBitRateString() const;
    std::string getVideoBitRateString() const;
    std::string getBitDepthString() const;
    void clear() { *this = FFMediaAttributes(); }
};
