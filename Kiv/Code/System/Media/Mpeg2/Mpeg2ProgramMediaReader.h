#pragma once

#include "Media/Container/CContainerMedia.h"

namespace Orvelle::Kiv {

template <typename T> class CGenericQueue;
class CMpeg2ElementaryPacket;
class CMpeg2ElementaryStream;
class CMpeg2ElementaryStreamMap;
class CMpeg2MediaSample;

// One medium of a program stream: the PES packets of its elementary stream
// go through its parser, and the samples from the first one a decoder can
// start at gather in its elementary queue.
class CMpeg2ProgramMediaReader : public CContainerMediaReader {
public:
    static constexpr int ElementaryQueueSize = 256;

    // Holds the entry and the parser.
    CMpeg2ProgramMediaReader(CContainerReader* reader, CMpeg2ElementaryStreamMap* entry,
                             CMpeg2ElementaryStream* parser);
    ~CMpeg2ProgramMediaReader() override;

    // The packet through the parser (null: the end) and every sample it
    // completes on to AddElementarySample; the first error ends the walk.
    int AddElementaryPacket(CMpeg2ElementaryPacket* packet);
    // Samples before the first reference sample are dropped; the others are
    // queued (RESULT_ARRAY_FULL once the queue is full).
    virtual int AddElementarySample(CMpeg2MediaSample* sample);
    // The earliest PTS among the queued samples, wrap-aware; LLONG_MAX when
    // none has one.
    long long GetReferenceTimestamp() const;

    int GetElementaryCount() const;
    // With a reference for the caller, or null.
    CMpeg2ElementaryStreamMap* GetEntry() const;
    CMpeg2ElementaryStream* GetParser() const;
    CMpeg2MediaSample* GetFirstReferenceSample() const;

private:
    CMpeg2ElementaryStreamMap* entry;
    CMpeg2ElementaryStream* parser;
    CMpeg2MediaSample* firstReference = nullptr;
    CGenericQueue<CMpeg2MediaSample>* elementary;
};

class CMpeg2ProgramVideoReader : public CMpeg2ProgramMediaReader {
public:
    using CMpeg2ProgramMediaReader::CMpeg2ProgramMediaReader;
};

class CMpeg2ProgramAudioReader : public CMpeg2ProgramMediaReader {
public:
    using CMpeg2ProgramMediaReader::CMpeg2ProgramMediaReader;
};

} // namespace Orvelle::Kiv
