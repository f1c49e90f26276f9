#pragma once

// The video card API as the card plug-ins call it: devices found by an
// iterator, each with its display modes, an output interface that plays
// frames and sound synchronously, an input interface that captures them
// through a callback, and configuration and attribute interfaces.
// Objects are reference counted; a new object comes with one reference.
// Texts answered by the API are UTF-8 strings the caller frees with free().
//
// The dispatch (CreateDeckLinkIteratorInstance) loads the card driver on
// first use: the library named by HALVANE_DECKLINK_DRIVER, else
// "libhvdecklink.so". The driver of this build drives simulated cards only
// (platform/decklink/driver); with none registered it finds no device.

#include <cstdint>

typedef int32_t dlResult;
constexpr dlResult dlOK = 0;
constexpr dlResult dlFail = -1;

typedef int64_t dlTimeValue;
typedef int64_t dlTimeScale;
typedef uint32_t dlDisplayModeID;

constexpr uint32_t dlFourCC(const char (&c)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(c[3]));
}

// Interface ids for QueryInterface.
constexpr uint32_t dlIIDOutput = dlFourCC("dlOu");
constexpr uint32_t dlIIDConfiguration = dlFourCC("dlCf");
constexpr uint32_t dlIIDInput = dlFourCC("dlIn");
constexpr uint32_t dlIIDAttributes = dlFourCC("dlAt");
// Answer of QueryInterface for an interface an object does not offer.
constexpr dlResult dlNoInterface = static_cast<dlResult>(0x80000004u);

// Attribute flags (dlAttributes::GetFlag).
constexpr uint32_t dlAttributeSupportsInputFormatDetection = dlFourCC("infd");
// Video input flags (dlInput::EnableVideoInput).
constexpr uint32_t dlVideoInputEnableFormatDetection = 1;
// The display mode of no known signal.
constexpr dlDisplayModeID dlDisplayModeUnknown = dlFourCC("iunk");

constexpr uint32_t dlPixelFormat8BitYUV = dlFourCC("2vuy");
constexpr uint32_t dlConfigVideoOutputConversionMode = dlFourCC("vocm");
constexpr uint32_t dlConfigFieldFlickerRemoval = dlFourCC("fdfr");
constexpr uint32_t dlConfigLowLatencyVideoOutput = dlFourCC("llvo");
constexpr int64_t dlVideoOutputConversionNone = dlFourCC("none");
constexpr uint32_t dlAudioSampleRate48kHz = 48000;
constexpr uint32_t dlAudioSampleType16bitInteger = 16;
constexpr uint32_t dlAudioOutputStreamContinuous = 0;

class dlUnknown {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // dlOK and one reference in *out, or dlFail.
    virtual dlResult QueryInterface(uint32_t iid, void** out) = 0;

protected:
    virtual ~dlUnknown() = default;
};

class dlDisplayMode : public dlUnknown {
public:
    virtual dlResult GetName(char** name) = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual dlResult GetFrameRate(dlTimeValue* frameDuration, dlTimeScale* timeScale) = 0;
    virtual dlDisplayModeID GetDisplayMode() = 0;
};

class dlDisplayModeIterator : public dlUnknown {
public:
    // dlOK and the next mode, or dlFail at the end.
    virtual dlResult Next(dlDisplayMode** mode) = 0;
};

class dlVideoFrame : public dlUnknown {
public:
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual int32_t GetRowBytes() = 0;
    virtual dlResult GetBytes(void** bytes) = 0;
};

// What the card carried beside the picture of a captured frame; its display
// mode is the one the frame was captured in.
class dlAncillaryData : public dlUnknown {
public:
    virtual dlDisplayModeID GetDisplayMode() = 0;
};

// A captured frame: valid for the duration of the callback only.
class dlVideoInputFrame : public dlVideoFrame {
public:
    // dlOK and one reference, or dlFail when the frame has none.
    virtual dlResult GetAncillaryData(dlAncillaryData** ancillary) = 0;
};

// Captured sound: interleaved samples of the enabled type and channel count,
// valid for the duration of the callback only.
class dlAudioInputPacket : public dlUnknown {
public:
    virtual int32_t GetSampleFrameCount() = 0;
    virtual dlResult GetBytes(void** bytes) = 0;
};

// Implemented by the caller; called on the card's own thread.
class dlInputCallback : public dlUnknown {
public:
    // The card detected a signal of another format (only with format
    // detection enabled). events and signalFlags are informative.
    virtual dlResult VideoInputFormatChanged(uint32_t events, dlDisplayMode* newMode, uint32_t signalFlags) = 0;
    // A frame, a packet of sound, or both; either may be null.
    virtual dlResult VideoInputFrameArrived(dlVideoInputFrame* frame, dlAudioInputPacket* packet) = 0;
};

class dlInput : public dlUnknown {
public:
    virtual dlResult GetDisplayModeIterator(dlDisplayModeIterator** iterator) = 0;
    // dlOK when the card can capture that mode in that pixel format; *mode
    // (optional) gets the mode object with one reference.
    virtual dlResult DoesSupportVideoMode(dlDisplayModeID mode, uint32_t pixelFormat, uint32_t flags,
                                          bool* supported, dlDisplayMode** displayMode) = 0;
    // dlFail when the card is held by another program or the mode is unknown.
    virtual dlResult EnableVideoInput(dlDisplayModeID mode, uint32_t pixelFormat, uint32_t flags) = 0;
    virtual dlResult DisableVideoInput() = 0;
    virtual dlResult EnableAudioInput(uint32_t sampleRate, uint32_t sampleType, uint32_t channels) = 0;
    virtual dlResult DisableAudioInput() = 0;
    // The card holds no reference on the callback; null removes it.
    virtual dlResult SetCallback(dlInputCallback* callback) = 0;
    virtual dlResult StartStreams() = 0;
    virtual dlResult StopStreams() = 0;
    virtual dlResult FlushStreams() = 0;
};

class dlAttributes : public dlUnknown {
public:
    virtual dlResult GetFlag(uint32_t attribute, bool* value) = 0;
};

class dlOutput : public dlUnknown {
public:
    virtual dlResult GetDisplayModeIterator(dlDisplayModeIterator** iterator) = 0;
    virtual dlResult EnableVideoOutput(dlDisplayModeID mode, uint32_t flags) = 0;
    virtual dlResult DisableVideoOutput() = 0;
    virtual dlResult EnableAudioOutput(uint32_t sampleRate, uint32_t sampleType, uint32_t channels,
                                       uint32_t streamType) = 0;
    virtual dlResult DisableAudioOutput() = 0;
    virtual dlResult CreateVideoFrame(int32_t width, int32_t height, int32_t rowBytes, uint32_t pixelFormat,
                                      uint32_t flags, dlVideoFrame** frame) = 0;
    virtual dlResult DisplayVideoFrameSync(dlVideoFrame* frame) = 0;
    virtual dlResult WriteAudioSamplesSync(const void* samples, uint32_t sampleFrames, uint32_t* written) = 0;
};

class dlConfiguration : public dlUnknown {
public:
    virtual dlResult SetInt(uint32_t setting, int64_t value) = 0;
    virtual dlResult SetFlag(uint32_t setting, bool value) = 0;
};

class dlDevice : public dlUnknown {
public:
    virtual dlResult GetDisplayName(char** name) = 0;
    // The card's model; dlFail when it cannot be read.
    virtual dlResult GetModelName(char** name) = 0;
};

class dlIterator : public dlUnknown {
public:
    virtual dlResult Next(dlDevice** device) = 0;
};

// The device iterator, or null when no card driver is installed.
dlIterator* CreateDeckLinkIteratorInstance();

// The driver's entry point that the dispatch looks up.
typedef dlIterator* (*dlCreateIteratorFn)();
