#pragma once

#include "zRecordable.h"
#include "zString.h"

#include <vector>

class zRecord;

// Format types of the output systems (an output plug-in's type is its library's format id).
enum : unsigned {
    kEncoderFormatFlash = 10,
    kEncoderFormatQuickTime = 11,
    kEncoderFormatWindowsMedia = 12,
    kEncoderFormatReplay = 0x72706C79,        // 'rply'
    kEncoderFormatVirtualCamera = 0x76636D6F, // 'vcmo'
};

// The settings of one video track of an encoder format, kept in a 'vido' media record.
class bEncoderFormatVideo : public zRecordable {
public:
    bEncoderFormatVideo() = default;
    ~bEncoderFormatVideo() override;
    // Reads a media record of kind 'vido'; -1 for another kind.
    int Read(const zRecord& record, unsigned index = 0) override;
    // Sets the track's keys on the media record; -1 when asked to append.
    int Write(zRecord& record, bool append = false) override;
    virtual unsigned FormatType() const { return 0; }

    bool IsEnabled() const { return fEnabled; }
    void SetEnabled(bool on) { fEnabled = on; }
    const char* CodecName() const { return fCodec.Str(); }
    void SetCodecName(const char* codec) { fCodec = codec ? codec : ""; }
    unsigned Profile() const { return fProfile; }
    void SetProfile(unsigned profile) { fProfile = profile; }
    unsigned Width() const { return fWidth; }
    unsigned Height() const { return fHeight; }
    void SetSize(unsigned width, unsigned height) {
        fWidth = width;
        fHeight = height;
    }
    float FrameRate() const { return fFrameRate; }
    void SetFrameRate(float rate) { fFrameRate = rate; }
    int BitRate() const { return fBitRate; }
    void SetBitRate(int kbits) { fBitRate = kbits; }
    int KeyFrameRate() const { return fKeyFrameRate; }
    void SetKeyFrameRate(int frames) { fKeyFrameRate = frames; }
    unsigned ColourModel() const { return fColour; }
    void SetColourModel(unsigned colour) { fColour = colour; }
    long long Timescale() const { return fTimescale; }
    bool BFramesDisabled() const { return fNoBFrames; }
    void SetBFramesDisabled(bool on) { fNoBFrames = on; }
    bool LimitBitRate() const { return fLimitBitRate; }
    void SetLimitBitRate(bool on) { fLimitBitRate = on; }
    int TimecodeInterval() const { return fTimecodeInterval; }
    bool TimecodeOn() const { return fTimecodeOn; }
    void SetTimecode(bool on, int interval) {
        fTimecodeOn = on;
        fTimecodeInterval = interval;
    }
    const char* CodecQuality() const { return fQuality.Str(); }
    void SetCodecQuality(const char* quality) { fQuality = quality ? quality : ""; }
    bool GPUEncoding() const { return fGPU; }
    void SetGPUEncoding(bool on) { fGPU = on; }
    const char* EncoderCommandLine() const { return fCommandLine.Str(); }
    void SetEncoderCommandLine(const char* line) { fCommandLine = line ? line : ""; }
    bool AbsoluteTimeStamps() const { return fAbsoluteTimes; }
    void SetAbsoluteTimeStamps(bool on) { fAbsoluteTimes = on; }
    bool KeyFramesAligned() const { return fKeyFramesAligned; }
    void SetKeyFramesAligned(bool on) { fKeyFramesAligned = on; }
    bool StrictCBR() const { return fStrictCBR; }
    void SetStrictCBR(bool on) { fStrictCBR = on; }

private:
    bool fEnabled = true;
    zString fCodec{"H.264"};
    unsigned fProfile = 0x6D61696E; // 'main'
    unsigned fWidth = 320;
    unsigned fHeight = 240;
    float fFrameRate = 15.0f;
    int fBitRate = 500;
    int fKeyFrameRate = 240;
    unsigned fColour = 0x32767579; // '2vuy'
    long long fTimescale = 2500;
    bool fNoBFrames = false;
    bool fLimitBitRate = false;
    int fTimecodeInterval = 30;
    bool fTimecodeOn = false;
    zString fQuality;
    bool fGPU = false;
    zString fCommandLine;
    bool fAbsoluteTimes = false;
    bool fKeyFramesAligned = false;
    bool fStrictCBR = false;
};

// The settings of one audio track of an encoder format, kept in an 'audo' media record.
class bEncoderFormatAudio : public zRecordable {
public:
    bEncoderFormatAudio() = default;
    ~bEncoderFormatAudio() override;
    // Reads a media record of kind 'audo'; -1 for another kind.
    int Read(const zRecord& record, unsigned index = 0) override;
    int Write(zRecord& record, bool append = false) override;
    virtual unsigned FormatType() const { return 0; }
    virtual void SetAudioEnabled(bool on) { fEnabled = on; }
    virtual bool IsAudioEnabled() const { return fEnabled; }
    bool AudioEnabled() const { return IsAudioEnabled(); }

    const char* CodecName() const { return fCodec.Str(); }
    void SetCodecName(const char* codec) { fCodec = codec ? codec : ""; }
    int BitRate() const { return fBitRate; }
    void SetBitRate(int kbits) { fBitRate = kbits; }
    int BitsPerSample() const { return fBitsPerSample; }
    void SetBitsPerSample(int bits) { fBitsPerSample = bits; }
    int SampleRate() const { return fSampleRate; }
    void SetSampleRate(int rate) { fSampleRate = rate; }
    int Channels() const { return fChannels; }
    void SetChannels(int channels) { fChannels = channels; }

private:
    bool fEnabled = true;
    zString fCodec{"MPEG-4 Audio"};
    int fBitRate = 128;
    int fBitsPerSample = 16;
    int fSampleRate = 44100;
    int fChannels = 2;
};

// What an encoder preset produces: the movie-writer format or output system
// that writes it and its track settings. Written as a "movie" record with one
// child per track; read from the record that holds the "movie" record.
class bEncoderFormat : public zRecordable {
public:
    static constexpr const char* kVirtualCamera = "Virtual Camera";

    // The name of the output plug-in library whose format id is the type
    // (empty when none); set by the output plug-in host.
    typedef const char* (*PluginNameProc)(unsigned formatType);
    static void SetPluginNameProc(PluginNameProc proc);
    // The format name of a type: the built-in names, then the output plug-ins; empty when none.
    static const char* NameForType(unsigned formatType);

    bEncoderFormat() = default;
    ~bEncoderFormat() override;
    bEncoderFormat(const bEncoderFormat&) = delete;
    bEncoderFormat& operator=(const bEncoderFormat&) = delete;

    int Read(const zRecord& record, unsigned index = 0) override;
    int Write(zRecord& record, bool append = false) override;
    virtual const char* FormatName() const { return NameForType(FormatType()); }
    virtual unsigned FormatType() const = 0;
    virtual bEncoderFormatVideo* GetVideoFormat(int index) const = 0;
    virtual bEncoderFormatAudio* GetAudioFormat(int index) const = 0;

    const char* OutputSystem() const { return fOutputSystem.Str(); }
    void SetOutputSystem(const char* system) { fOutputSystem = system ? system : ""; }
    int VideoFormatCount() const { return fVideoCount; }
    int AudioFormatCount() const { return fAudioCount; }

protected:
    zString fOutputSystem;
    int fVideoCount = 1;
    int fAudioCount = 1;
};

// A format of one video and one audio track.
class bEncoderFormatSingleTrack : public bEncoderFormat {
public:
    ~bEncoderFormatSingleTrack() override;
    int Read(const zRecord& record, unsigned index = 0) override;
    int Write(zRecord& record, bool append = false) override;
    bEncoderFormatVideo* GetVideoFormat(int) const override { return fVideo; }
    bEncoderFormatAudio* GetAudioFormat(int) const override { return fAudio; }
    // Replaces both track formats with new ones of this format's kind.
    virtual void InitTrack();

protected:
    bEncoderFormatVideo* fVideo = nullptr;
    bEncoderFormatAudio* fAudio = nullptr;
};

class bEncoderFormatVideoFlash : public bEncoderFormatVideo {
public:
    unsigned FormatType() const override { return kEncoderFormatFlash; }
};

class bEncoderFormatAudioFlash : public bEncoderFormatAudio {
public:
    unsigned FormatType() const override { return kEncoderFormatFlash; }
};

class bEncoderFormatFlash : public bEncoderFormatSingleTrack {
public:
    bEncoderFormatFlash() { InitTrack(); }
    unsigned FormatType() const override { return kEncoderFormatFlash; }
    void InitTrack() override;
};

class bEncoderFormatVideoQt : public bEncoderFormatVideo {
public:
    int Read(const zRecord& record, unsigned index = 0) override;
    int Write(zRecord& record, bool append = false) override;
    unsigned FormatType() const override { return kEncoderFormatQuickTime; }

    int fCompressed = 0;
    unsigned fCodec4cc = 0;
    int fQuality = 1024;
    bool fKeyFrameEveryEnabled = false;
    int fKeyFrameEvery = 20;
    bool fLimitDataRateEnabled = false;
    int fLimitDataRate = 2400;
    bool fHardLimit = false;
    bool fLockAspectRatio = false;
    int fPacketizer4cc = -1;
    int fMaxPacketSize = 1438;
    int fMaxPacketDurationMs = 500;
    zString fSpecific;
};

class bEncoderFormatAudioQt : public bEncoderFormatAudio {
public:
    int Read(const zRecord& record, unsigned index = 0) override;
    int Write(zRecord& record, bool append = false) override;
    unsigned FormatType() const override { return kEncoderFormatQuickTime; }

    bool fCompressed = false;
    unsigned fCodec4cc = 0;
    int fPacketizer4cc = -1;
    int fMaxPacketSize = 1438;
    int fMaxPacketDurationMs = 500;
    zString fSpecific;
};

class bEncoderFormatQt : public bEncoderFormatSingleTrack {
public:
    bEncoderFormatQt() { InitTrack(); }
    unsigned FormatType() const override { return kEncoderFormatQuickTime; }
    void InitTrack() override;
};

class bEncoderFormatVideoReplay : public bEncoderFormatVideo {
public:
    unsigned FormatType() const override { return kEncoderFormatReplay; }
};

class bEncoderFormatAudioReplay : public bEncoderFormatAudio {
public:
    unsigned FormatType() const override { return kEncoderFormatReplay; }
};

class bEncoderFormatReplay : public bEncoderFormatSingleTrack {
public:
    bEncoderFormatReplay() { InitTrack(); }
    unsigned FormatType() const override { return kEncoderFormatReplay; }
    void InitTrack() override;
};

// The virtual camera's picture: a size, or the document's canvas size.
class bEncoderFormatVideoVirtualCamera : public bEncoderFormatVideo {
public:
    int Read(const zRecord& record, unsigned index = 0) override;
    int Write(zRecord& record, bool append = false) override;
    unsigned FormatType() const override { return kEncoderFormatVirtualCamera; }
    bool MatchCanvas() const { return fMatchCanvas; }
    void SetMatchCanvas(bool on) { fMatchCanvas = on; }

private:
    bool fMatchCanvas = false;
};

// The virtual camera's sound: into the shared-memory channel, to the virtual microphone.
class bEncoderFormatAudioVirtualCamera : public bEncoderFormatAudio {
public:
    int Read(const zRecord& record, unsigned index = 0) override;
    int Write(zRecord& record, bool append = false) override;
    unsigned FormatType() const override { return kEncoderFormatVirtualCamera; }
    bool OutputSharedMemory() const { return fSharedMemory; }
    bool OutputVirtualMicrophone() const { return fVirtualMicrophone; }
    void SetOutputSharedMemory(bool on) { fSharedMemory = on; }
    void SetOutputVirtualMicrophone(bool on) { fVirtualMicrophone = on; }

private:
    bool fSharedMemory = false;
    bool fVirtualMicrophone = false;
};

class bEncoderFormatVirtualCamera : public bEncoderFormatSingleTrack {
public:
    // The fixed name of the virtual camera output's preset.
    static constexpr const char* kPresetName = "HalvaneInternalVirtualCameraPreset";
    bEncoderFormatVirtualCamera() { InitTrack(); }
    unsigned FormatType() const override { return kEncoderFormatVirtualCamera; }
    void InitTrack() override;
};

class bEncoderFormatVideoWm : public bEncoderFormatVideo {
public:
    int Read(const zRecord& record, unsigned index = 0) override;
    int Write(zRecord& record, bool append = false) override;
    unsigned FormatType() const override { return kEncoderFormatWindowsMedia; }

    bool fCompressed = true;
    int fBufferDuration = 5;
    int fKeyFrameInterval = 5;
    int fBitRate = 1372000;
    int fSmoothness = 60;
    int fDecompressComp = 0;
};

class bEncoderFormatAudioWm : public bEncoderFormatAudio {
public:
    int Read(const zRecord& record, unsigned index = 0) override;
    int Write(zRecord& record, bool append = false) override;
    unsigned FormatType() const override { return kEncoderFormatWindowsMedia; }

    bool fCompressed = true;
    int fBitRate = 32000;
    int fBufferDuration = 6;
};

// A format of several streams, each one video and one audio track.
class bEncoderFormatWm : public bEncoderFormat {
public:
    bEncoderFormatWm();
    ~bEncoderFormatWm() override;
    int Read(const zRecord& record, unsigned index = 0) override;
    int Write(zRecord& record, bool append = false) override;
    unsigned FormatType() const override { return kEncoderFormatWindowsMedia; }
    bEncoderFormatVideo* GetVideoFormat(int index) const override;
    bEncoderFormatAudio* GetAudioFormat(int index) const override;

    // Appends one stream (the format owns both tracks).
    void AddStream(bEncoderFormatVideoWm* video, bEncoderFormatAudioWm* audio, bool enabled);
    bool StreamEnabled(int index) const;

    zString fVideoCodec;
    zString fAudioCodec;
    bool fVideoEnabled = true;
    bool fAudioEnabled = true;

private:
    void clear();
    std::vector<bool> fStreamEnabled;
    std::vector<bEncoderFormatVideoWm*> fVideos;
    std::vector<bEncoderFormatAudioWm*> fAudios;
};
