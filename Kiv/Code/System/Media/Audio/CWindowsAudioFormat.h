#pragma once

#include "CObject.h"
#include "Media/Audio/CWindowsAudioFormatExtension.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CByteArray;

// A WAVEFORMATEX as WAV, Wave64 and AVI files describe their audio: six
// little-endian fields, then the 16-bit size of an extension whose class
// the format tag chooses.
class CWindowsAudioFormat : public CObject {
public:
    CWindowsAudioFormat();
    ~CWindowsAudioFormat() override;

    // The header from the bytes; the extension is read when there are more
    // than the 16 bytes of a plain WAVEFORMAT.
    int Read(CByteArray* bytes);
    // The header at the reader's position, with its extension when asked.
    // An extension that cannot be read is returned as the failure and not kept.
    int Read(CBinaryReader* reader, bool withExtension);

    unsigned GetFormat() const { return formatTag; }
    int GetChannels() const { return channels; }
    uint32_t GetSamplesPerSecond() const { return samplesPerSecond; }
    uint32_t GetBytesPerSecond() const { return bytesPerSecond; }
    int GetBlockAlignment() const { return blockAlignment; }
    int GetBitsPerSample() const { return bitsPerSample; }

    // The extension with a reference for the caller, or null.
    CWindowsAudioFormatExtension* GetExtension() const { return AddReference(extension); }
    // The extension when it is of class T, with a reference for the caller; else null.
    template <typename T> T* GetExtension() const { return AddReference(dynamic_cast<T*>(extension)); }

private:
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlignment = 0;
    uint16_t bitsPerSample = 0;
    CWindowsAudioFormatExtension* extension = nullptr;
};

} // namespace Orvelle::Kiv
