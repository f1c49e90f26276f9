#pragma once

#include "Media/Mpeg2/Mpeg2ProgramInformation.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
template <typename T> class CList;
class CMpeg2ProgramDescriptor;

// One elementary stream of a program: stream_type, PID and descriptors.
class CMpeg2ProgramMapElement : public CObject {
public:
    CMpeg2ProgramMapElement();
    ~CMpeg2ProgramMapElement() override;

    unsigned char GetStreamType() const { return streamType; }
    void SetStreamType(unsigned char type) { streamType = type; }
    unsigned short GetPacketIdentifier() const { return pidWord & 0x1FFF; }
    void SetPacketIdentifier(unsigned short pid) { pidWord = static_cast<unsigned short>(pid | 0xE000); }

    void ResetDescriptors();
    bool MoveNextDescriptor();
    int GetCurrentDescriptor(CMpeg2ProgramDescriptor*& descriptor);
    // The first descriptor of the tag with a reference for the caller, or null.
    CMpeg2ProgramDescriptor* GetDescriptor(unsigned char tag) const;
    int AddDescriptor(CMpeg2ProgramDescriptor* descriptor);
    // Sum of the descriptors' lengths.
    unsigned short GetDescriptorLength() const;

    int Read(CBinaryReader* reader);
    int Write(CBinaryWriter* writer);

private:
    unsigned char streamType = 0;
    unsigned short pidWord = 0xE000;
    CList<CMpeg2ProgramDescriptor>* descriptors;
};

// One program map section (table_id 2), read and written with its CRC.
class CMpeg2ProgramMapSection : public CMpeg2ProgramInformationSection {
public:
    explicit CMpeg2ProgramMapSection(unsigned short programNumber = 0);
    ~CMpeg2ProgramMapSection() override;

    int GetLength() override;
    int Read(CStream* stream) override;
    int Write(CStream* stream) override;

    unsigned char GetTableIdentifier() const { return tableId; }
    unsigned short GetProgramNumber() const { return programNumber; }
    unsigned char GetVersion() const { return version; }
    void SetVersionNumber(unsigned char number);
    void SetCurrentNextIndicator(bool current);
    unsigned char GetSectionNumber() const { return sectionNumber; }
    unsigned char GetLastSectionNumber() const { return lastSectionNumber; }
    unsigned short GetProgramClockReferencePacketIdentifier() const { return pcrPidWord & 0x1FFF; }
    void SetProgramClockReferencePacketIdentifier(unsigned short pid) {
        pcrPidWord = static_cast<unsigned short>(pid | 0xE000);
    }

    unsigned short GetDescriptorLength() const;
    int GetElementLength() const;
    int AddDescriptor(CMpeg2ProgramDescriptor* descriptor);
    // The first program descriptor of the tag with a reference for the caller, or null.
    CMpeg2ProgramDescriptor* GetDescriptor(unsigned char tag) const;

    void ResetElements();
    bool NextElement();
    // The current entry with a reference for the caller, or null.
    CMpeg2ProgramMapElement* GetElement();
    int GetElementCount() const;
    // Appends a new empty entry and hands it back for the caller to fill in.
    int AddElement(RObject<CMpeg2ProgramMapElement>& element);

private:
    unsigned char tableId = 2;
    unsigned short programNumber;
    unsigned char version = 0xC1;
    unsigned char sectionNumber = 0;
    unsigned char lastSectionNumber = 0;
    unsigned short pcrPidWord = 0xE000;
    CList<CMpeg2ProgramDescriptor>* descriptors;
    CList<CMpeg2ProgramMapElement>* elements;
};

// The program map sections met on one PID, one per program number.
class CMpeg2ProgramMapTable : public CMpeg2ProgramInformationTable {
public:
    explicit CMpeg2ProgramMapTable(unsigned short pid);
    ~CMpeg2ProgramMapTable() override;

    void ResetSections() override;
    bool NextSection() override;
    void ClearSections() override;
    int Fragment() override;
    using CMpeg2ProgramInformationTable::AssembleSection;
    int AssembleSection() override;

    CMpeg2ProgramMapSection* GetSection();
    int GetSectionCount() const;
    int AddSection(CMpeg2ProgramMapSection* section);
    bool ContainsProgram(unsigned short programNumber) const;
    int Fragment(CMpeg2ProgramMapSection* section);

private:
    CList<CMpeg2ProgramMapSection>* sections;
};

} // namespace Orvelle::Kiv
