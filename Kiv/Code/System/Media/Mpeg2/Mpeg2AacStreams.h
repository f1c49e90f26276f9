#pragma once

#include "Media/Mpeg2/Mpeg2AudioStreams.h"

namespace Orvelle::Kiv {

class CMpeg4AudioSpecificConfigData;

// One ADTS frame ('ADTS'): the header, the CRC word when the header says
// one follows (kept as read, never computed) and one raw data block. A new
// frame is FF F1 00 00 00 00 00: MPEG-4, no CRC, every other field 0.
class CMpeg2AacSample : public CMpeg2AudioFrameSample {
public:
    using Alignment = CMpeg2AudioSample::Alignment;

    CMpeg2AacSample(const unsigned char* bytes, int length);
    CMpeg2AacSample();

    // The frame length that the seven header bytes give; 0 for bytes that
    // are no ADTS header or a length shorter than the header.
    static int GetFrameLength(const unsigned char* header);
    // The fields of seven raw header bytes.
    static bool HasSyncWord(const unsigned char* header) { return header[0] == 0xFF && header[1] >= 0xF0; }
    static int GetVersion(const unsigned char* header) { return header[1] >> 3 & 1; }
    static int GetLayer(const unsigned char* header) { return header[1] >> 1 & 3; }
    static int GetSamplingFrequencyIndex(const unsigned char* header) { return header[2] >> 2 & 0x0F; }
    static int GetChannelConfiguration(const unsigned char* header) {
        return (header[2] & 1) << 2 | header[3] >> 6;
    }
    // number_of_raw_data_blocks_in_frame plus 1.
    static int GetDataBlockCount(const unsigned char* header) { return (header[6] & 3) + 1; }
    static int GetHeaderLength(const unsigned char* header) { return (header[1] & 1) != 0 ? 7 : 9; }
    // 768 bytes (6144 bits) a channel of one raw data block plus the header;
    // the header alone for a channel configuration outside 1-7.
    static int GetMaximumFrameLength(const unsigned char* header);
    // The length of the frame at header as a frame search takes it: a valid
    // header within the maximum length, of the frequency and channel count
    // asked for (0: any); 0 when it is none.
    static int ProbeFrame(const unsigned char* header, int frequency, int channels);
    // Whether the header at next confirms the frame at frame: the same bytes
    // 0 to 2, byte 3 the same but for the frame length's two high bits.
    static bool Confirms(const unsigned char* frame, const unsigned char* next);

    int GetProfile() const;
    // The MPEG-4 audio object type minus 1 (1 for AAC LC), 0 to 3.
    int SetProfile(unsigned char value);
    int GetSamplingFrequencyIndex() const;
    // One of the 13 frequencies of the index table, exactly.
    int SetSamplingFrequency(int hertz);
    int GetChannelConfiguration() const;
    // 0 to 7.
    int SetChannelConfiguration(unsigned char value);
    // aac_frame_length as the header says it.
    int GetFrameLength() const;
    // 0 to 8191.
    int SetFrameLength(int value);
    int GetHeaderLength() const;
    int GetPayloadLength() const;
    // The raw data after the header (and its CRC), reference for the caller;
    // null when the frame has none.
    CByteArray* GetPayload() const;
    // Takes the raw data (or its first length bytes) and sets the frame
    // length to it plus the header.
    int SetPayload(CByteArray* bytes);
    int SetPayload(CByteArray* bytes, int length);
    // The raw data after the header (and its CRC), reference for the caller.
    CByteArray* GetRawData() const;

    // A PTS and raw data.
    bool IsReference() override;
    using CMpeg2AudioFrameSample::Read;
    // One whole frame at the stream's position, as long as its header says.
    int Read(CStream* stream);
    // One frame of length bytes at the stream's position. A header of more
    // than one raw data block is refused (RESULT_ERROR).
    int Read(CStream* stream, int length) override;
    using CMpeg2AudioFrameSample::GetSample;
    // The frame as written, in a new array for the caller.
    int GetSample(CByteArray*& out);
    // Reads a frame of length bytes from the start of bytes.
    int SetSample(CByteArray* bytes, int length);

    // Finds the next frame from the stream's position: a header of the
    // frequency and channel count asked for (0: any) whose frame the data
    // holds and, where the data goes on, that the next header confirms;
    // alignment decides on a last frame that no header follows. The frame
    // found replaces the one in frame and is read from the stream; the
    // read's result is returned, 0 (frame untouched) when none is found.
    static int Read(CMemoryStream* stream, Alignment alignment, int frequency, int channels,
                    CMpeg2AacSample*& frame);

private:
    // Replaces the frame by header, CRC and payload (either may be null).
    void Assign(const unsigned char* header, const unsigned char* crc, const unsigned char* payload,
                int payloadLength);
    // The frame's bytes with header byte changes applied.
    int ChangeHeader(int byte, unsigned char mask, unsigned char bits);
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

    // LOAS is only read: RESULT_NOT_IMPLEMENTED.
    using CMpeg2AudioFrameSample::Write;
    int Write(CStream* stream) override;

private:
    CMpeg4AudioSpecificConfigData* config;
    CByteArray* raw;
};

// ADTS frames in PES (stream_type 0x0F).
// Frames are taken only of the sampling frequency and channel count the
// stream is made with (0: any), so that a track read again locks onto its
// own frames.
class CMpeg2AacStream : public CMpeg2FramedAudioStream {
public:
    explicit CMpeg2AacStream(int frequency = 0, int channels = 0);

    // All queued frames in one aligned PES packet, timed as the first.
    int Fragment() override;

protected:
    int GetHeaderLength() override { return 7; }
    int ProbeFrame(const unsigned char* bytes) override;
    CMpeg2AudioFrameSample* MakeFrame(const unsigned char* bytes, int length) override;
    bool ConfirmsEveryFrame() override { return true; }
    int GetConfirmLength() override { return 4; }
    bool Confirms(const unsigned char* frame, const unsigned char* next) override {
        return CMpeg2AacSample::Confirms(frame, next);
    }
    // Frames of more than one raw data block are refused.
    int CheckFrame(const unsigned char* bytes, int length) override;

private:
    int frequency;
    int channels;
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
    // LOAS is only read: RESULT_NOT_IMPLEMENTED.
    int Fragment() override;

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
