#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
template <typename T> class CList;

// A tagged record of a program map section's or stream map's descriptor loop.
class CMpeg2ProgramDescriptor : public CObject {
public:
    explicit CMpeg2ProgramDescriptor(uint32_t type = 0);
    ~CMpeg2ProgramDescriptor() override;

    virtual unsigned char GetDescriptorTag() = 0;
    // Tag and length bytes plus descriptor_length.
    virtual int GetLength();
    // descriptor_length as the fields make it now.
    virtual int GetDescriptorLength() = 0;
    // descriptor_length and the body; the factory has read the tag.
    virtual int Read(CBinaryReader* reader) = 0;
    // Tag, descriptor_length and body.
    virtual int Write(CBinaryWriter* writer) = 0;

    // Reads the tag and makes the class of that tag, which then reads itself.
    // On a failing read the descriptor out holds what was read (the caller
    // releases it).
    static int Read(CBinaryReader* reader, CMpeg2ProgramDescriptor*& descriptor);

protected:
    int WriteHeader(CBinaryWriter* writer);
};

// Fixed-size bodies kept as they stand on the wire.
class CMpeg2VideoStreamDescriptor : public CMpeg2ProgramDescriptor {
public:
    CMpeg2VideoStreamDescriptor();
    unsigned char GetDescriptorTag() override { return 2; }
    int GetDescriptorLength() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    bool GetMpeg1Only() const { return (body[0] & 0x04) != 0; }
    const unsigned char* GetBody() const { return body; }

private:
    unsigned char body[3] = {};
};

class CMpeg2AudioStreamDescriptor : public CMpeg2ProgramDescriptor {
public:
    CMpeg2AudioStreamDescriptor();
    unsigned char GetDescriptorTag() override { return 3; }
    int GetDescriptorLength() override { return 1; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    unsigned char GetValue() const { return value; }

private:
    unsigned char value = 0;
};

class CMpeg2RegistrationDescriptor : public CMpeg2ProgramDescriptor {
public:
    CMpeg2RegistrationDescriptor();
    unsigned char GetDescriptorTag() override { return 5; }
    int GetDescriptorLength() override { return 4 + additionalCount; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    uint32_t GetFormatIdentifier() const { return formatIdentifier; }
    void SetFormatIdentifier(uint32_t value) { formatIdentifier = value; }
    int GetAdditionalCount() const { return additionalCount; }
    const unsigned char* GetAdditional() const { return additional; }

private:
    uint32_t formatIdentifier = 0;
    int additionalCount = 0;
    unsigned char additional[251] = {};
};

class CMpeg2DataStreamAlignmentDescriptor : public CMpeg2ProgramDescriptor {
public:
    CMpeg2DataStreamAlignmentDescriptor();
    unsigned char GetDescriptorTag() override { return 6; }
    int GetDescriptorLength() override { return 1; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    unsigned char GetAlignmentType() const { return alignmentType; }

private:
    unsigned char alignmentType = 0;
};

// ISO 639 language entries with their audio types.
class CMpeg2LanguageDescriptor : public CMpeg2ProgramDescriptor {
public:
    static constexpr int MaxLanguages = 64;

    CMpeg2LanguageDescriptor();
    unsigned char GetDescriptorTag() override { return 10; }
    int GetDescriptorLength() override { return static_cast<unsigned char>(4 * count); }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int GetLanguageCount() const { return count; }
    // The entry's code packed as the media properties pack it; und for a code
    // that is not three lower-case letters; 0 outside the entries.
    unsigned short GetLanguage(int index) const;
    unsigned char GetAudioType(int index) const;
    // RESULT_ARRAY_FULL when 64 entries are held.
    int AddLanguage(unsigned short packed, unsigned char audioType);

private:
    struct Entry {
        unsigned char code[3];
        unsigned char audioType;
    };
    Entry entries[MaxLanguages] = {};
    int count = 0;
};

class CMpeg2MaximumBitrateDescriptor : public CMpeg2ProgramDescriptor {
public:
    CMpeg2MaximumBitrateDescriptor();
    unsigned char GetDescriptorTag() override { return 14; }
    int GetDescriptorLength() override { return 3; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    // Units of 50 bytes per second.
    int GetMaximumBitrate() const { return ((body[0] & 0x3F) << 16) | (body[1] << 8) | body[2]; }

private:
    unsigned char body[3] = {};
};

class CMpeg2IbpDescriptor : public CMpeg2ProgramDescriptor {
public:
    CMpeg2IbpDescriptor();
    unsigned char GetDescriptorTag() override { return 18; }
    int GetDescriptorLength() override { return 2; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    bool GetClosedGop() const { return (body[0] & 0x80) != 0; }
    bool GetIdenticalGop() const { return (body[0] & 0x40) != 0; }
    int GetMaxGopLength() const { return ((body[0] & 0x3F) << 8) | body[1]; }

private:
    unsigned char body[2] = {};
};

class CMpeg2AvcVideoDescriptor : public CMpeg2ProgramDescriptor {
public:
    CMpeg2AvcVideoDescriptor();
    unsigned char GetDescriptorTag() override { return 0x28; }
    int GetDescriptorLength() override { return 4; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    unsigned char GetProfile() const { return body[0]; }
    unsigned char GetLevel() const { return body[2]; }

private:
    unsigned char body[4] = {};
};

// One entry of a DVB subtitling descriptor.
class CMpeg2DvbSubtitleStreamDescriptor : public CObject {
public:
    CMpeg2DvbSubtitleStreamDescriptor();
    ~CMpeg2DvbSubtitleStreamDescriptor() override;
    int Read(CBinaryReader* reader);
    int Write(CBinaryWriter* writer);
    unsigned short GetLanguage() const;
    unsigned char GetSubtitlingType() const { return subtitlingType; }
    unsigned short GetCompositionPage() const { return compositionPage; }
    unsigned short GetAncillaryPage() const { return ancillaryPage; }

private:
    unsigned char language[3] = {};
    unsigned char subtitlingType = 0;
    unsigned short compositionPage = 0;
    unsigned short ancillaryPage = 0;
};

class CMpeg2DvbSubtitleDescriptor : public CMpeg2ProgramDescriptor {
public:
    CMpeg2DvbSubtitleDescriptor();
    ~CMpeg2DvbSubtitleDescriptor() override;
    unsigned char GetDescriptorTag() override { return 0x59; }
    int GetDescriptorLength() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    // The entries with a reference for the caller.
    CList<CMpeg2DvbSubtitleStreamDescriptor>* GetStreams() const;

private:
    CList<CMpeg2DvbSubtitleStreamDescriptor>* streams;
};

class CMpeg2DvbAc3AudioDescriptor : public CMpeg2ProgramDescriptor {
public:
    static constexpr unsigned char ComponentTypeFlag = 0x80;
    static constexpr unsigned char BsidFlag = 0x40;
    static constexpr unsigned char MainidFlag = 0x20;
    static constexpr unsigned char AsvcFlag = 0x10;

    CMpeg2DvbAc3AudioDescriptor();
    unsigned char GetDescriptorTag() override { return 0x6A; }
    int GetDescriptorLength() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    unsigned char GetFlags() const { return flags; }
    unsigned char GetComponentType() const { return componentType; }
    unsigned char GetBsid() const { return bsid; }
    unsigned char GetMainid() const { return mainid; }
    unsigned char GetAsvc() const { return asvc; }

private:
    unsigned char flags = 0;
    unsigned char componentType = 0;
    unsigned char bsid = 8;
    unsigned char mainid = 0;
    unsigned char asvc = 0;
};

// The ATSC AC-3 audio descriptor: its fields, and the body they encode to.
class CMpeg2AtscAc3AudioDescriptor : public CMpeg2ProgramDescriptor {
public:
    CMpeg2AtscAc3AudioDescriptor();
    unsigned char GetDescriptorTag() override { return 0x81; }
    int GetDescriptorLength() override { return length; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int Decode();
    // RESULT_OVERFLOW when the fields need more than 255 bytes.
    int Encode();

    const unsigned char* GetBody() const { return body; }

    unsigned char sampleRateCode = 0, bsid = 16, bitRateCode = 10, surroundMode = 0, bsmod = 0;
    unsigned char numChannels = 2, fullSvc = 1, langcod = 0xFF, langcod2 = 0xFF;
    unsigned char mainid = 0, priority = 3, asvcflags = 0, textlen = 0, textCode = 1;
    unsigned char text[127] = {};
    unsigned char languageFlag = 0, languageFlag2 = 0;
    unsigned char language[3] = {}, language2[3] = {};
    int additionalCount = 0;
    unsigned char additional[255] = {};

private:
    int length = 0;
    unsigned char body[255] = {};
};

// Any other tag: the body as it stands.
class CMpeg2DefaultProgramDescriptor : public CMpeg2ProgramDescriptor {
public:
    explicit CMpeg2DefaultProgramDescriptor(unsigned char tag);
    unsigned char GetDescriptorTag() override { return tag; }
    int GetDescriptorLength() override { return length; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    const unsigned char* GetBody() const { return body; }

private:
    unsigned char tag;
    unsigned char length = 0;
    unsigned char body[255] = {};
};

} // namespace Orvelle::Kiv
