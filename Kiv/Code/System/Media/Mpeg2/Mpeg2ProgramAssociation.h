#pragma once

#include "Media/Mpeg2/Mpeg2ProgramInformation.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
template <typename T> class CList;

// One program of the association table and its program map PID (program 0:
// the network PID).
class CMpeg2ProgramAssociationElement : public CObject {
public:
    CMpeg2ProgramAssociationElement(unsigned short programNumber = 0, unsigned short pid = 0);
    ~CMpeg2ProgramAssociationElement() override;

    unsigned short GetProgramNumber() const { return programNumber; }
    unsigned short GetPacketIdentifier() const { return pidWord & 0x1FFF; }
    int Read(CBinaryReader* reader);
    int Write(CBinaryWriter* writer);

private:
    unsigned short programNumber;
    unsigned short pidWord;
};

// One program association section (table_id 0), read and written with its CRC.
class CMpeg2ProgramAssociationSection : public CMpeg2ProgramInformationSection {
public:
    CMpeg2ProgramAssociationSection();
    ~CMpeg2ProgramAssociationSection() override;

    int GetLength() override { return GetSectionLength() + 3; }
    int Read(CStream* stream) override;
    int Write(CStream* stream) override;

    int GetSectionLength() const;
    unsigned char GetTableIdentifier() const { return tableId; }
    unsigned short GetStreamIdentifier() const { return transportStreamId; }
    void SetStreamIdentifier(unsigned short id) { transportStreamId = id; }
    unsigned char GetVersion() const { return version; }
    void SetVersionNumber(unsigned char number);
    void SetCurrentNextIndicator(bool current);
    unsigned char GetSectionNumber() const { return sectionNumber; }
    void SetSectionNumber(unsigned char number) { sectionNumber = number; }
    unsigned char GetLastSectionNumber() const { return lastSectionNumber; }
    void SetLastSectionNumber(unsigned char number) { lastSectionNumber = number; }

    int AddElement(CMpeg2ProgramAssociationElement* element);
    // The first program (not the network entry) whose program map PID is
    // pid, with a reference for the caller; null when none.
    CMpeg2ProgramAssociationElement* GetElement(unsigned short pid) const;
    int GetElementCount() const;
    // The element at index with a reference for the caller, or null.
    CMpeg2ProgramAssociationElement* GetElementAt(int index) const;

private:
    unsigned char tableId = 0;
    unsigned short transportStreamId = 0;
    unsigned char version = 0xC1;
    unsigned char sectionNumber = 0;
    unsigned char lastSectionNumber = 0;
    CList<CMpeg2ProgramAssociationElement>* elements;
};

// The association table on PID 0: its sections in arrival order.
class CMpeg2ProgramAssociationTable : public CMpeg2ProgramInformationTable {
public:
    CMpeg2ProgramAssociationTable();
    ~CMpeg2ProgramAssociationTable() override;

    void ResetSections() override;
    bool NextSection() override;
    void ClearSections() override;
    int Fragment() override;
    using CMpeg2ProgramInformationTable::AssembleSection;
    int AssembleSection() override;

    // The current section with a reference for the caller, or null.
    CMpeg2ProgramAssociationSection* GetSection();
    int GetSectionCount() const;
    int AddSection(CMpeg2ProgramAssociationSection* section);
    CMpeg2ProgramAssociationElement* GetElement(unsigned short pid);
    bool IsComplete() const;
    int Fragment(CMpeg2ProgramAssociationSection* section);

private:
    CList<CMpeg2ProgramAssociationSection>* sections;
};

} // namespace Orvelle::Kiv
