#pragma once

#include "Media/Mpeg2/Mpeg2AudioStreams.h"

namespace Orvelle::Kiv {

class CMpeg4AudioSpecificConfigData;

// One ADTS frame ('ADTS'): the header and its raw data blocks.
class CMpeg2AacSample : public CMpeg2AudioFrameSample {
public:
    CMpeg2AacSample(const unsigned char* bytes, int length);

    // The frame length that the seven header bytes give; 0 for bytes that
    // are no ADTS header or a length shorter than the header.
    static int GetFrameLength(const unsigned char* header);
    // The header's fields (valid only for a valid header).
    int GetProfile() const;
    int GetSamplingFrequencyIndex() const;
    int GetChannelConfiguration() const;
    // The raw data after the header (and its CRC), reference for the caller.
    CByteArray* GetRawData() const;
};

// One LOAS frame ('LOAS'): the AudioMuxElement after the sync layer, with
// the configuration in force and the payload it carries.
class CMpeg2AacLoasSample : public CMpeg2AudioFrameSample {
public:
    CMpeg2AacLoasSample(const unsigned char* bytes, int length, CMpeg4AudioSpecificConfigData* config,
                        CByteArray* payload);
    ~CMpeg2AacLoasSample() override;

    // A PTS and a configuration.
    bool IsReference() override;
    // The configuration in force, reference for the caller (null before the first).
    CMpeg4AudioSpecificConfigData* GetAudioSpecificConfig() const;
    // The raw access unit of the frame's one subframe, reference for the caller.
    CByteArray* GetRawData() const;

    // The frame length of the three sync layer bytes; 0 when they are none.
    static int GetFrameLength(const unsigned char* header);

private:
    CMpeg4AudioSpecificConfigData* config;
    CByteArray* raw;
};

// ADTS frames in PES (stream_type 0x0F).
class CMpeg2AacStream : public CMpeg2FramedAudioStream {
public:
    CMpeg2AacStream();

protected:
    int GetHeaderLength() override { return 7; }
    int ProbeFrame(const unsigned char* bytes) override;
    CMpeg2AudioFrameSample* MakeFrame(const unsigned char* bytes, int length) override;
};

// LOAS frames in PES (stream_type 0x11). The StreamMuxConfig a frame
// carries stays in force for the frames that reuse it. Only one program of
// one layer with byte-length payloads is unpacked; other layouts give
// frames without payload.
class CMpeg2AacLoasStream : public CMpeg2FramedAudioStream {
public:
    CMpeg2AacLoasStream();
    ~CMpeg2AacLoasStream() override;

    // The configuration in force before the first frame that carries one.
    void SetAudioSpecificConfig(CMpeg4AudioSpecificConfigData* value);

    // Parses one AudioMuxElement (with its StreamMuxConfig when present)
    // with the MPEG-4 audio mux classes; config keeps the configuration in
    // force, in its written form. An error for bits that end early, a
    // layout those classes refuse or a configuration without channels.
    static int ParseMuxElement(const unsigned char* bytes, int length, CMpeg4AudioSpecificConfigData*& config,
                               CByteArray*& payload);

protected:
    int GetHeaderLength() override { return 3; }
    int ProbeFrame(const unsigned char* bytes) override;
    CMpeg2AudioFrameSample* MakeFrame(const unsigned char* bytes, int length) override;

private:
    CMpeg4AudioSpecificConfigData* config = nullptr;
};

// One E-AC-3 sync frame ('ec-3').
class CMpeg2Ec3Sample : public CMpeg2AudioFrameSample {
public:
    CMpeg2Ec3Sample(const unsigned char* bytes, int length, int sampleRate, int channels, int frameSamples);
    // The frame length of the six header bytes; 0 for no E-AC-3 header.
    static int GetFrameLength(const unsigned char* header, int& sampleRate, int& channels, int& frameSamples);
    // The frame length from the 11-bit frmsiz of four header bytes.
    static int GetFrameLength(const unsigned char* header) {
        return GetFrameLength((header[2] & 7) << 8 | header[3]);
    }
    static int GetFrameLength(int frmsiz) { return (frmsiz + 1) * 2; }
};

// E-AC-3 frames in PES (stream_type 0x87, or private data).
class CMpeg2Ec3Stream : public CMpeg2FramedAudioStream {
public:
    CMpeg2Ec3Stream();

protected:
    int GetHeaderLength() override { return 6; }
    int ProbeFrame(const unsigned char* bytes) override;
    CMpeg2AudioFrameSample* MakeFrame(const unsigned char* bytes, int length) override;
};

} // namespace Orvelle::Kiv
