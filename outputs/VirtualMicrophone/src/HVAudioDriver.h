#pragma once

// The virtual microphone: a driver of the audio server that offers one input
// device, "Halvane Virtual Microphone", whose sound is the program audio that
// the application writes into the shared-memory media channels.

#include "coreaudio/caAudioServerPlugIn.h"

extern "C" {
// The bundle's factory: the driver reference for the audio server's plug-in
// type, null for any other type.
__attribute__((visibility("default"))) void* HVAudio_Create(void* allocator, const caUUID* requestedType);
}

// Object ids of the driver's fixed object model.
enum : caObjectID {
    kHVObjectPlugIn = 1,
    kHVObjectDevice = 2,
    kHVObjectInputStream = 3,
    kHVObjectInputVolume = 4,
    kHVObjectInputMute = 5,
    kHVObjectInputDataSource = 6,
    kHVObjectOutputStream = 7,
    kHVObjectOutputVolume = 8,
    kHVObjectOutputMute = 9,
    kHVObjectOutputDataSource = 10,
};
