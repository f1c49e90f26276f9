#pragma once

#include "Media/Mpeg2/Mpeg2ElementaryStream.h"

namespace Orvelle::Kiv {

class CMpeg2ElementaryPacketPayload;
class CMpeg4AvcAccessUnit;
class CMpegHevcAccessUnit;

// One H.264 access unit in Annex B form ('h264').
class CMpeg2AvcSample : public CMpeg2MediaSample {
public:
    CMpeg2AvcSample();
    ~CMpeg2AvcSample() override;

    // A PTS and both parameter sets: a decoder can start here.
    bool IsReference() override;
    int GetLength() override;
    int Read(CByteArray* array) override;
    int Read(CMemoryStream* stream) override;
    int Read(CStream* stream, int length) override;
    int Write(CByteArray* array) override;
    int Write(CStream* stream) override;

    CMpeg4AvcAccessUnit* GetAccessUnit() const;
    int SetAccessUnit(CMpeg4AvcAccessUnit* unit);

private:
    CMpeg4AvcAccessUnit* accessUnit;
};

// One H.265 access unit in Annex B form ('h265').
class CMpeg2HevcSample : public CMpeg2MediaSample {
public:
    CMpeg2HevcSample();
    ~CMpeg2HevcSample() override;

    // A PTS and a VPS.
    bool IsReference() override;
    int GetLength() override;
    int Read(CByteArray* array) override;
    int Read(CMemoryStream* stream) override;
    int Read(CStream* stream, int length) override;
    int Write(CByteArray* array) override;
    int Write(CStream* stream) override;

    CMpegHevcAccessUnit* GetAccessUnit() const;
    int SetAccessUnit(CMpegHevcAccessUnit* unit);

private:
    CMpegHevcAccessUnit* accessUnit;
};

// H.264 in PES: access units are cut at delimiters (or, in streams
// without them, where the next picture's units begin), each timed by the
// PES packet in which its first unit begins. Units before the first
// access unit are dropped. Assembly runs whenever a packet brings a new PTS; the last
// unit waits for the next start code or the end. Packing puts each sample
// in one PES packet.
class CMpeg2AvcStream : public CMpeg2ElementaryStream {
public:
    CMpeg2AvcStream();
    ~CMpeg2AvcStream() override;

    bool CanAssemble(CMpeg2ElementaryPacket* packet) override;
    int Assemble(bool final) override;
    int Fragment() override;

private:
    CMpeg2ElementaryPacketPayload* payload;
    CMpeg2AvcSample* pending = nullptr;
    // How far the unit cut off at the window's end was searched already.
    int64_t scanned = 0;
    long long lastPts = -1;
};

// H.265 in PES: a unit that begins an access unit starts a new one once
// the current one holds a picture; parameter sets and prefix SEI ahead of
// the first slice stay with it.
class CMpeg2HevcStream : public CMpeg2ElementaryStream {
public:
    CMpeg2HevcStream();
    ~CMpeg2HevcStream() override;

    bool CanAssemble(CMpeg2ElementaryPacket* packet) override;
    int Assemble(bool final) override;
    int Fragment() override;

private:
    CMpeg2ElementaryPacketPayload* payload;
    CMpeg2HevcSample* pending = nullptr;
    int64_t scanned = 0;
    long long lastPts = -1;
};

} // namespace Orvelle::Kiv
