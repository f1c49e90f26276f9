#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CAudioSample;
class CBinaryReader;
class CContainer;
class CStream;
class CWindowsAudioFormat;
template <typename T> class CValueList;

// What the WAV and Wave64 readers share: the broadcast extension chunk, the
// audio description made from a WAVEFORMATEX and the cutting of PCM samples
// from the data chunk.
class CWavChunks {
public:
    // The PCM formats the readers offer (the caller's reference).
    static CValueList<uint32_t>* NewAudioFormats();

    // Reads a broadcast extension chunk of size bytes at the reader's
    // position: its texts and UMID into the container's properties, its
    // loudness values into the audio properties. Fields the chunk is too
    // short to hold are not set. A chunk longer than the rest of the file
    // fails with RESULT_END_OF_STREAM before anything is read.
    static int ReadBroadcastExtension(CBinaryReader* reader, int64_t size, CContainer* container,
                                      CAudioProperties* properties);

    // Fills the properties from the header: the format by its tag and bits
    // (an extensible header by its sub-format), rate, channels, sizes and
    // channel labels from an extensible channel mask. Logs under owner's name;
    // RESULT_ERROR for a format that is not read (MPEG audio only when allowed).
    static int Describe(const char* owner, CWindowsAudioFormat* format, bool allowMpeg,
                        CAudioProperties* properties);

    // The format tag that decides the format: an extensible header's
    // sub-format when it is one of the tag-based ones, else the tag itself.
    static unsigned GetEffectiveTag(CWindowsAudioFormat* format);

    // The next sample of up to one second from the data chunk at dataPosition
    // holding total packets, handed counting those already handed out; only
    // whole packets the file holds are cut. 0 with a null sample at the end.
    static int CutPcmSample(CStream* stream, CAudioProperties* properties, int64_t dataPosition,
                            int64_t total, int64_t& handed, CAudioSample*& sample);
};

} // namespace Orvelle::Kiv
