#pragma once

#include "zString.h"

#include <memory>
#include <vector>

class zRecord;

// One video stream of an encoder format: its picture size.
class bEncoderFormatVideo {
public:
    static constexpr unsigned kWidth = 0x6D776964;  // 'mwid'
    static constexpr unsigned kHeight = 0x6D686569; // 'mhei'

    virtual ~bEncoderFormatVideo() = default;
    virtual const char* Kind() const { return "video"; }
    virtual void Read(const zRecord& record);
    virtual void Write(zRecord& record) const;
    unsigned Width() const { return fWidth; }
    unsigned Height() const { return fHeight; }
    void SetSize(unsigned width, unsigned height) {
        fWidth = width;
        fHeight = height;
    }

private:
    unsigned fWidth = 0;
    unsigned fHeight = 0;
};

// The virtual camera's picture: a size, or the document's canvas size.
class bEncoderFormatVideoVirtualCamera : public bEncoderFormatVideo {
public:
    const char* Kind() const override { return "virtual_camera"; }
    void Read(const zRecord& record) override;
    void Write(zRecord& record) const override;
    bool MatchCanvas() const { return fMatchCanvas; }
    void SetMatchCanvas(bool on) { fMatchCanvas = on; }

private:
    bool fMatchCanvas = true;
};

// One audio stream of an encoder format.
class bEncoderFormatAudio {
public:
    virtual ~bEncoderFormatAudio() = default;
    virtual const char* Kind() const { return "audio"; }
    virtual void Read(const zRecord& record);
    virtual void Write(zRecord& record) const;
    bool AudioEnabled() const { return fEnabled; }
    void SetAudioEnabled(bool on) { fEnabled = on; }

private:
    bool fEnabled = false;
};

// The virtual camera's sound: into the shared-memory channel, to the virtual microphone.
class bEncoderFormatAudioVirtualCamera : public bEncoderFormatAudio {
public:
    const char* Kind() const override { return "virtual_camera"; }
    void Read(const zRecord& record) override;
    void Write(zRecord& record) const override;
    bool OutputSharedMemory() const { return fSharedMemory; }
    bool OutputVirtualMicrophone() const { return fVirtualMicrophone; }
    void SetOutputSharedMemory(bool on) { fSharedMemory = on; }
    void SetOutputVirtualMicrophone(bool on) { fVirtualMicrophone = on; }

private:
    bool fSharedMemory = false;
    bool fVirtualMicrophone = false;
};

// What an encoder preset produces: the output system that carries it and its streams.
class bEncoderFormat {
public:
    static constexpr const char* kVirtualCamera = "Virtual Camera";

    // The streams a format type starts with (none for a type not known here).
    explicit bEncoderFormat(const char* formatType);
    ~bEncoderFormat();
    bEncoderFormat(const bEncoderFormat&) = delete;
    bEncoderFormat& operator=(const bEncoderFormat&) = delete;

    void SetOutputSystem(const char* system) { fOutputSystem = system ? system : ""; }
    const char* OutputSystem() const { return fOutputSystem.Str(); }
    bEncoderFormatVideo* GetVideoFormat(int index) const;
    bEncoderFormatAudio* GetAudioFormat(int index) const;
    // Reads the streams of the kinds the record names; unknown kinds are left out.
    void Read(const zRecord& record);
    void Write(zRecord& record) const;

private:
    zString fOutputSystem;
    std::vector<std::unique_ptr<bEncoderFormatVideo>> fVideo;
    std::vector<std::unique_ptr<bEncoderFormatAudio>> fAudio;
};
