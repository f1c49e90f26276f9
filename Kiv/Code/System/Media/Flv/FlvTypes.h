#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;

// The nine bytes that open a Flash Video file: signature, version, the flags
// that announce video (bit 0) and audio (bit 2), and where the tag chain
// begins. Fields are big-endian; the caller makes the reader or writer.
class CFlvHeader : public CObject {
public:
    static constexpr uint8_t VideoFlag = 0x01;
    static constexpr uint8_t AudioFlag = 0x04;
    static constexpr uint32_t WrittenBodyPosition = 9;

    CFlvHeader();

    bool ContainsVideo() const { return (flags & VideoFlag) != 0; }
    void SetContainsVideo(bool value) { flags = value ? flags | VideoFlag : flags & ~VideoFlag; }
    bool ContainsAudio() const { return (flags & AudioFlag) != 0; }
    void SetContainsAudio(bool value) { flags = value ? flags | AudioFlag : flags & ~AudioFlag; }
    uint8_t GetVersion() const { return version; }
    uint8_t GetFlags() const { return flags; }
    uint32_t GetBodyPosition() const { return bodyPosition; }

    // RESULT_ERROR at the first byte of the signature that does not match.
    int Read(CBinaryReader* reader);
    // The body always follows the header directly.
    int Write(CBinaryWriter* writer);

private:
    uint8_t version = 1;
    uint8_t flags = 0;
    uint32_t bodyPosition = 0;
};

// One tag of the chain: its eleven-byte header (type, payload size, time
// stamp, stream id) around a payload that the subclass reads and writes.
class CFlvTag : public CObject {
public:
    static constexpr int HeaderSize = 11;
    static constexpr int MaximumDataSize = 0xFFFFFF;
    static constexpr uint8_t AudioTagType = 8;
    static constexpr uint8_t VideoTagType = 9;
    static constexpr uint8_t ScriptDataTagType = 18;

    explicit CFlvTag(unsigned char tagType);

    virtual int GetDataSize() = 0;
    virtual int ReadData(CBinaryReader* reader) = 0;
    virtual int WriteData(CBinaryWriter* writer) = 0;
    // The type byte has been read already: it chose the class.
    virtual int Read(CBinaryReader* reader);
    // RESULT_ARGUMENT_OUT_OF_RANGE, with nothing written, for a payload
    // larger than DataSize can hold.
    virtual int Write(CBinaryWriter* writer);

    unsigned char GetTagType() const { return tagType; }
    // The bytes the tag took in the file when it was read (or last written).
    // A script tag's values may hold fewer entries than the file does, so
    // only this size finds the tag that follows.
    int GetFileSize() const { return dataSize + HeaderSize; }
    int GetTimeStamp() const { return timeStamp; }
    void SetTimeStamp(int value) { timeStamp = value; }
    // The tag's bytes in the file, without the size field that follows it.
    int GetSize() { return GetDataSize() + HeaderSize; }

protected:
    unsigned char tagType;
    int dataSize = 0;
    int timeStamp = 0;
};

} // namespace Orvelle::Kiv
