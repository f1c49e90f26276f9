#pragma once

// The playback engine: a player opens a stream URL with FFmpeg, decodes it on a thread of its own
// and hands every picture (as "rgba" rows) and every block of sound (16-bit interleaved) to the
// registered data callbacks, in the records of the source SDK.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "FFMediaAttributes.h"

struct HVP_VideoBuffer;
struct HVP_AudioBuffer;

// The engine's error codes, kept in lastError after a failure.
enum FFError : int {
    kFFNoError = 0,
    kFFNoDecoder = 5,       // no decoder for the stream's codec
    kFFDecoderOpen = 6,     // the decoder would not open
    kFFNoStreams = 7,       // neither picture nor sound in the stream
    kFFBadFormatOption = 8, // a format (demuxer) option was refused
    kFFUnknownFormat = 9,   // the forced input format does not exist
    kFFConvert = 10,        // the picture could not be converted
    kFFBadCodecOption = 14, // a codec option was refused
    kFFSeek = 16,
    kFFBadPacket = 17,
    kFFPlay = 18,
    kFFStreamInfo = 19, // the stream's parameters could not be found
    kFFRead = 20,
    kFFConnect = 21, // the URL could not be opened
};

struct FFPlayerStream;

class FFPlayer {
public:
    typedef void (*VideoCallback)(void* context, HVP_VideoBuffer* buffer);
    typedef void (*AudioCallback)(void* context, HVP_AudioBuffer* buffer);
    typedef void (*SourceChangeCallback)(void* context, int state);

    explicit FFPlayer(const char* id);
    virtual ~FFPlayer();
    FFPlayer(const FFPlayer&) = delete;
    FFPlayer& operator=(const FFPlayer&) = delete;

    // The URL and the forced input format (null: probed) of the next open.
    virtual bool initializeSource(const char* url, const char* formatName);
    // Opens the source (through monitorPlay) and goes on playing on the engine's thread; false
    // when it did not start (lastError says why).
    virtual bool play();
    virtual bool monitorPlay();
    virtual bool pause();
    virtual bool stop();
    virtual bool seek(double seconds);
    virtual bool loop(int count);

    static void initializeFFMPEG();
    static void uninitializeFFMPEG();

    void setFormatOptions(const char* name, const char* value);
    void clearFormatOptions();
    void setCodecOptions(const char* name, const char* value);
    void clearCodecOptions();
    void setPlaybackOption(const char* name, const char* value);
    // The format options of the next open (for tests and reports).
    std::string formatOption(const char* name) const;

    void registerVideoCallback(VideoCallback callback, void* context);
    void registerAudioCallback(AudioCallback callback, void* context);
    void registerSourceChangeCallback(SourceChangeCallback callback, void* context);
    void notifySourceChange(int state);

    const std::string& id() const { return fId; }
    void setId(const char* id) { fId = id ? id : ""; }
    std::string url() const;
    std::string formatName() const;
    bool isOpen() const { return fOpen; }
    bool isPlaying() const { return fPlaying; }
    bool isStopped() const { return fStopFlag; }
    int lastError() const { return fLastError; }
    FFMediaAttributes mediaAttributes() const;

    // Time stamps from the clock of arrival instead of the stream's.
    void setDisableTimestamps(bool disable) { fDisableTimestamps = disable; }
    bool disableTimestamps() const { return fDisableTimestamps; }
    // Above 0: a live source, reopened when it goes away until stopped.
    void setLiveValue(int value) { fLive = value; }
    int liveValue() const { return fLive; }
    void setTuning(int value) { fTuning = value; }
    int tuning() const { return fTuning; }
    // Longest wait of one network operation, microseconds.
    void setIOTimeout(int64_t microseconds) { fIOTimeout = microseconds; }
    int64_t ioTimeout() const { return fIOTimeout; }

protected:
    void setLastError(int code) { fLastError = code; }

private:
    void run();
    bool open_stream(FFPlayerStream& stream);
    // Reads until the end, an error or a stop: true at the end of a stream that may be looped.
    bool read_stream(FFPlayerStream& stream);
    void deliver_video(FFPlayerStream& stream);
    void deliver_audio(FFPlayerStream& stream);
    void join_reader();

    std::string fId;
    mutable std::mutex fLock; // URL, options, attributes, the stream in hand
    std::string fURL;
    std::string fFormatName;
    std::map<std::string, std::string> fFormatOptions;
    std::map<std::string, std::string> fCodecOptions;
    std::map<std::string, std::string> fPlaybackOptions;
    FFMediaAttributes fAttributes;

    std::mutex fCallbackLock; // held while a callback runs
    VideoCallback fVideoCallback = nullptr;
    void* fVideoContext = nullptr;
    AudioCallback fAudioCallback = nullptr;
    void* fAudioContext = nullptr;
    SourceChangeCallback fChangeCallback = nullptr;
    void* fChangeContext = nullptr;

    std::atomic<bool> fOpen{false};
    std::atomic<bool> fPlaying{false};
    std::atomic<bool> fPaused{false};
    std::atomic<bool> fStopFlag{false};
    std::atomic<int> fLastError{0};
    std::atomic<int> fLoops{0};
    bool fDisableTimestamps = false;
    int fLive = 0;
    int fTuning = 0;
    std::atomic<int64_t> fIOTimeout{5000000};
    std::unique_ptr<FFPlayerStream> fStream;
    std::unique_ptr<std::thread> fReader;
    std::mutex fWaitLock; // the reader's pauses between reconnections
    std::condition_variable fWaitStop;
    std::mutex fPlayLock; // one play or stop at a time
};
