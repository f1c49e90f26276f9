#pragma once

#include "Media/Avi/CAviChunk.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CAviStreamIndex;
class CWindowsAudioFormat;
class CWindowsImageFormat;

// The stream header 'strh'.
class CAviStreamHeader : public CAviChunk {
public:
    CAviStreamHeader(long long position, unsigned size);
    ~CAviStreamHeader() override;

    int Read(CBinaryReader* reader) override;

    unsigned GetStreamType() const { return fccType; }
    unsigned GetHandler() const { return fccHandler; }
    unsigned GetScale() const { return dwScale; }
    unsigned GetRate() const { return dwRate; }
    unsigned GetStart() const { return dwStart; }
    unsigned GetLength() const { return dwLength; }
    unsigned GetSampleSize() const { return dwSampleSize; }
    int GetFrameLeft() const { return rcFrame[0]; }
    int GetFrameTop() const { return rcFrame[1]; }
    int GetFrameRight() const { return rcFrame[2]; }
    int GetFrameBottom() const { return rcFrame[3]; }

private:
    uint32_t fccType = 0;
    uint32_t fccHandler = 0;
    uint32_t dwFlags = 0;
    uint16_t wPriority = 0;
    uint16_t wLanguage = 0;
    uint32_t dwInitialFrames = 0;
    uint32_t dwScale = 0;
    uint32_t dwRate = 0;
    uint32_t dwStart = 0;
    uint32_t dwLength = 0;
    uint32_t dwSuggestedBufferSize = 0;
    uint32_t dwQuality = 0;
    uint32_t dwSampleSize = 0;
    int32_t rcFrame[4] = {};
};

// The stream format 'strf' of a stream that is neither video nor audio: skipped.
class CAviStreamFormat : public CAviChunk {
public:
    CAviStreamFormat(long long position, unsigned size);
    ~CAviStreamFormat() override;
};

// A video stream's 'strf': a BITMAPINFOHEADER.
class CAviVideoStreamFormat : public CAviStreamFormat {
public:
    CAviVideoStreamFormat(long long position, unsigned size);
    ~CAviVideoStreamFormat() override;

    int Read(CBinaryReader* reader) override;
    // With a reference added, or null.
    CWindowsImageFormat* GetFormat() const;

private:
    CWindowsImageFormat* format = nullptr;
};

// An audio stream's 'strf': a WAVEFORMATEX, with its extension when the chunk holds one.
class CAviAudioStreamFormat : public CAviStreamFormat {
public:
    CAviAudioStreamFormat(long long position, unsigned size);
    ~CAviAudioStreamFormat() override;

    int Read(CBinaryReader* reader) override;
    // With a reference added, or null.
    CWindowsAudioFormat* GetFormat() const;

private:
    CWindowsAudioFormat* format = nullptr;
};

// Codec data 'strd', kept as bytes.
class CAviStreamHandlerData : public CAviChunk {
public:
    CAviStreamHandlerData(long long position, unsigned size);
    ~CAviStreamHandlerData() override;

    int Read(CBinaryReader* reader) override;
    // With a reference added, or null.
    CByteArray* GetData() const;

private:
    CByteArray* data = nullptr;
};

// A stream's 'strl' list: header, format, codec data and super index, each
// possibly absent; other children go to the chunks.
class CAviStreamHeaderList : public CAviList {
public:
    CAviStreamHeaderList(long long position, unsigned size);
    ~CAviStreamHeaderList() override;

    // fccType of the stream header; 0 without one.
    unsigned GetStreamType() const;
    // Each with a reference added, or null.
    CAviStreamHeader* GetStreamHeader() const;
    CAviStreamHandlerData* GetStreamHandlerData() const;
    CAviStreamIndex* GetStreamIndex() const;
    // The format chunk when it is of the kind asked for, with a reference; else null.
    template <typename T> T* GetStreamFormat() const { return AddReference(dynamic_cast<T*>(streamFormat)); }

protected:
    int ReadChild(CBinaryReader* reader, long long position, unsigned id, unsigned size) override;

private:
    CAviStreamHeader* streamHeader = nullptr;
    CAviStreamFormat* streamFormat = nullptr;
    CAviStreamHandlerData* handlerData = nullptr;
    CAviStreamIndex* streamIndex = nullptr;
};

} // namespace Orvelle::Kiv
