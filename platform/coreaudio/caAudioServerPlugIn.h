#pragma once

// The audio server's plug-in interface: what a driver that runs inside the
// audio server offers (a table of functions reached through a driver
// reference) and what the server offers the driver back (the host). On Linux
// the server is the ALSA PCM plug-in "hvaudioserver" (platform/coreaudio/server),
// which loads a driver by path and serves its device as a capture PCM.
//
// Object ids, property selectors, scopes and error codes are four-character
// codes; every structure is laid out as its size below says.

#include <cstdint>

struct fdString;
typedef const fdString* fdStringRef;

typedef uint32_t caObjectID;

struct caUUID {
    uint8_t bytes[16];
};
bool caUUIDEqual(const caUUID& a, const caUUID& b);

// The plug-in type a factory is asked for, and the interfaces a driver answers.
constexpr caUUID kcaAudioServerPlugInTypeUUID = {{0x44, 0x3A, 0xBA, 0xB8, 0xE7, 0xB3, 0x49, 0x1A, 0xB9, 0x85,
                                                  0xBE, 0xB9, 0x18, 0x70, 0x30, 0xDB}};
constexpr caUUID kcaAudioServerPlugInDriverInterfaceUUID = {
    {0xEE, 0xA5, 0x77, 0x3D, 0xCC, 0x43, 0x49, 0xF1, 0x8E, 0x00, 0x8F, 0x96, 0xE7, 0xD2, 0x3B, 0x17}};
constexpr caUUID kcaIUnknownUUID = {{0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr int32_t kcaNoInterface = static_cast<int32_t>(0x80000004);

constexpr uint32_t caFourCC(const char (&c)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(c[3]));
}

// Errors.
constexpr int32_t kcaBadObject = static_cast<int32_t>(caFourCC("!obj"));
constexpr int32_t kcaIllegalOperation = static_cast<int32_t>(caFourCC("nope"));
constexpr int32_t kcaUnknownProperty = static_cast<int32_t>(caFourCC("who?"));
constexpr int32_t kcaBadPropertySize = static_cast<int32_t>(caFourCC("!siz"));
constexpr int32_t kcaUnsupportedFormat = static_cast<int32_t>(caFourCC("!dat"));
constexpr int32_t kcaUnsupportedOperation = static_cast<int32_t>(caFourCC("unsp"));

constexpr uint32_t kcaScopeGlobal = caFourCC("glob");
constexpr uint32_t kcaScopeInput = caFourCC("inpt");
constexpr uint32_t kcaScopeOutput = caFourCC("outp");
constexpr uint32_t kcaElementMaster = 0;

// IO operations.
constexpr uint32_t kcaIOReadInput = caFourCC("read");
constexpr uint32_t kcaIOWriteMix = caFourCC("rite");

struct caPropertyAddress {
    uint32_t selector;
    uint32_t scope;
    uint32_t element;
};

// 40 bytes.
struct caStreamFormat {
    double sampleRate;
    uint32_t formatID;
    uint32_t formatFlags;
    uint32_t bytesPerPacket;
    uint32_t framesPerPacket;
    uint32_t bytesPerFrame;
    uint32_t channelsPerFrame;
    uint32_t bitsPerChannel;
    uint32_t reserved;
};
constexpr uint32_t kcaFormatLinearPCM = caFourCC("lpcm");
constexpr uint32_t kcaFormatFlagIsSignedInteger = 4;
constexpr uint32_t kcaFormatFlagIsPacked = 8;

// 16 bytes.
struct caValueRange {
    double minimum;
    double maximum;
};

// 56 bytes.
struct caRangedFormat {
    caStreamFormat format;
    caValueRange sampleRateRange;
};

// 20 bytes.
struct caChannelDescription {
    uint32_t label;
    uint32_t flags;
    float coordinates[3];
};

// 12 bytes and the descriptions.
struct caChannelLayout {
    uint32_t tag;
    uint32_t bitmap;
    uint32_t descriptionCount;
    caChannelDescription descriptions[1];
};

struct caIOCycleInfo {
    uint64_t counter;
    double inputSampleTime;
    uint64_t inputHostTime;
};

struct caAudioServerPlugInHostInterface;
typedef const caAudioServerPlugInHostInterface* caHostRef;

struct caAudioServerPlugInHostInterface {
    // The driver tells the server that values of an object changed.
    int32_t (*PropertiesChanged)(caHostRef host, caObjectID object, uint32_t count,
                                 const caPropertyAddress* addresses);
    // The driver asks the server to let it change its configuration; the server
    // answers by calling PerformDeviceConfigurationChange with the same action.
    int32_t (*RequestDeviceConfigurationChange)(caHostRef host, caObjectID device, uint64_t action, void* info);
};

struct caAudioServerPlugInDriverInterface;
typedef caAudioServerPlugInDriverInterface** caDriverRef;

struct caAudioServerPlugInDriverInterface {
    void* reserved;
    int32_t (*QueryInterface)(void* driver, caUUID interface, void** out);
    uint32_t (*AddRef)(void* driver);
    uint32_t (*Release)(void* driver);
    int32_t (*Initialize)(caDriverRef driver, caHostRef host);
    int32_t (*CreateDevice)(caDriverRef driver, const void* description, const void* clientInfo,
                            caObjectID* outDevice);
    int32_t (*DestroyDevice)(caDriverRef driver, caObjectID device);
    int32_t (*AddDeviceClient)(caDriverRef driver, caObjectID device, const void* clientInfo);
    int32_t (*RemoveDeviceClient)(caDriverRef driver, caObjectID device, const void* clientInfo);
    int32_t (*PerformDeviceConfigurationChange)(caDriverRef driver, caObjectID device, uint64_t action,
                                                void* info);
    int32_t (*AbortDeviceConfigurationChange)(caDriverRef driver, caObjectID device, uint64_t action, void* info);
    bool (*HasProperty)(caDriverRef driver, caObjectID object, int32_t clientPID, const caPropertyAddress* address);
    int32_t (*IsPropertySettable)(caDriverRef driver, caObjectID object, int32_t clientPID,
                                  const caPropertyAddress* address, bool* outSettable);
    int32_t (*GetPropertyDataSize)(caDriverRef driver, caObjectID object, int32_t clientPID,
                                   const caPropertyAddress* address, uint32_t qualifierSize, const void* qualifier,
                                   uint32_t* outSize);
    int32_t (*GetPropertyData)(caDriverRef driver, caObjectID object, int32_t clientPID,
                               const caPropertyAddress* address, uint32_t qualifierSize, const void* qualifier,
                               uint32_t inSize, uint32_t* outSize, void* outData);
    int32_t (*SetPropertyData)(caDriverRef driver, caObjectID object, int32_t clientPID,
                               const caPropertyAddress* address, uint32_t qualifierSize, const void* qualifier,
                               uint32_t inSize, const void* data);
    int32_t (*StartIO)(caDriverRef driver, caObjectID device, uint32_t client);
    int32_t (*StopIO)(caDriverRef driver, caObjectID device, uint32_t client);
    int32_t (*GetZeroTimeStamp)(caDriverRef driver, caObjectID device, uint32_t client, double* outSampleTime,
                                uint64_t* outHostTime, uint64_t* outSeed);
    int32_t (*WillDoIOOperation)(caDriverRef driver, caObjectID device, uint32_t client, uint32_t operation,
                                 bool* outWillDo, bool* outWillDoInPlace);
    int32_t (*BeginIOOperation)(caDriverRef driver, caObjectID device, uint32_t client, uint32_t operation,
                                uint32_t frames, const caIOCycleInfo* cycle);
    int32_t (*DoIOOperation)(caDriverRef driver, caObjectID device, caObjectID stream, uint32_t client,
                             uint32_t operation, uint32_t frames, const caIOCycleInfo* cycle, void* mainBuffer,
                             void* secondaryBuffer);
    int32_t (*EndIOOperation)(caDriverRef driver, caObjectID device, uint32_t client, uint32_t operation,
                              uint32_t frames, const caIOCycleInfo* cycle);
};

// A driver bundle's factory: the driver reference for the plug-in type, else null.
typedef void* (*caAudioServerPlugInFactory)(void* allocator, const caUUID* requestedType);

// Host clock: nanoseconds of the monotonic clock.
uint64_t caHostTimeNow();
