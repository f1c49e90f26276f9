#pragma once

#include <cstdint>

// The system's audio output devices as the render engine uses them: the
// default output device, its I/O procedure, start and stop, I/O buffer size
// and nominal sample rate. Backed by ALSA: the default output device plays on
// one PCM ("default" unless another name is set), interleaved float stereo.
// The I/O procedure runs on a real-time thread of the layer, one call per I/O
// buffer, and is told when that buffer will be heard (host time: nanoseconds
// of the monotonic clock). A PCM that takes data faster than real time (the
// null and file PCMs) is paced to the clock.

typedef uint32_t caDeviceID;

struct caTimeStamp {
    double sampleTime; // frames played on the device before this buffer
    uint64_t hostTime; // nanoseconds of the monotonic clock
};

struct caBuffer {
    uint32_t channels;
    uint32_t byteSize;
    void* data;
};

struct caBufferList {
    uint32_t count;
    caBuffer buffers[1];
};

typedef int (*caIOProc)(caDeviceID device, const caTimeStamp* now, const caBufferList* input,
                        const caTimeStamp* inputTime, caBufferList* output, const caTimeStamp* outputTime,
                        void* client);

// Results besides 0.
constexpr int caErrUnknownProperty = -1001;
constexpr int caErrBadDevice = -1002;
constexpr int caErrBadSize = -1003;
constexpr int caErrNoProc = -1004;
constexpr int caErrDeviceFailed = -1005;

// Hardware property: the default output device (caDeviceID; caErrBadDevice when its PCM cannot be opened).
constexpr uint32_t caPropertyDefaultOutputDevice = 0x644F7574; // 'dOut'
// Device properties: I/O buffer size in frames (uint32_t), in bytes (uint32_t, read only),
// nominal sample rate (double).
constexpr uint32_t caPropertyBufferFrameSize = 0x6673697A;   // 'fsiz'
constexpr uint32_t caPropertyBufferSize = 0x6273697A;        // 'bsiz'
constexpr uint32_t caPropertyNominalSampleRate = 0x6E737274; // 'nsrt'

// The PCM name of the default output device; takes effect for devices found afterwards.
void caSetOutputPCMName(const char* name);

int caHardwareGetProperty(uint32_t property, uint32_t* size, void* data);
int caDeviceGetProperty(caDeviceID device, uint32_t property, uint32_t* size, void* data);
// Size and rate changes apply while the device is stopped and at its next start.
int caDeviceSetProperty(caDeviceID device, uint32_t property, uint32_t size, const void* data);
// One procedure per device.
int caDeviceAddIOProc(caDeviceID device, caIOProc proc, void* client);
int caDeviceRemoveIOProc(caDeviceID device, caIOProc proc);
// Opens the PCM and starts the I/O thread; caErrDeviceFailed when the PCM refuses.
int caDeviceStart(caDeviceID device, caIOProc proc);
// Returns once the procedure will not be called again.
int caDeviceStop(caDeviceID device, caIOProc proc);
