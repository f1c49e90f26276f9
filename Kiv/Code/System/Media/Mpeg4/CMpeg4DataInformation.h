#pragma once

#include "Media/Mpeg4/CMpeg4Box.h"

#include <string>
#include <vector>

namespace Orvelle::Kiv {

class CMpeg4DataInformation;

// An entry of the data-reference table: where a media's samples lie.
class CMpeg4DataReference : public CMpeg4FullBox {
public:
    CMpeg4DataReference(uint32_t type, uint8_t version, uint32_t flags);
    CMpeg4DataReference(int64_t position, uint32_t size, uint32_t type);

    // Reads count bytes of sample data at position through the reference.
    virtual int ReadBytes(int64_t position, unsigned char* buffer, int count) = 0;

    bool IsSelfContained() const { return (flags & 1) != 0; }
    void SetSelfContained(bool value) { flags = value ? (flags | 1) : (flags & ~1u); }
    CMpeg4DataInformation* GetOwner() const { return owner; }
    void SetOwner(CMpeg4DataInformation* value) { owner = value; }

private:
    CMpeg4DataInformation* owner = nullptr;
};

// 'url ': a location, or none for samples in the same file.
class CMpeg4UrlDataReference : public CMpeg4DataReference {
public:
    explicit CMpeg4UrlDataReference(const char* location = nullptr);
    CMpeg4UrlDataReference(int64_t position, uint32_t size);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    int ReadBytes(int64_t position, unsigned char* buffer, int count) override;

    // Null without a location.
    const char* GetLocation() const { return hasLocation ? location.c_str() : nullptr; }

private:
    bool hasLocation = false;
    // The bytes after the full-box header: a location made here carries its
    // terminator; one read from a file is kept as it was.
    std::string location;
};

// An entry of a type nothing here reads: type, version and flags are kept.
class CMpeg4DefaultDataReference : public CMpeg4DataReference {
public:
    CMpeg4DefaultDataReference(int64_t position, uint32_t size, uint32_t type);

    int Read(CBinaryReader* reader) override;
    int ReadBytes(int64_t position, unsigned char* buffer, int count) override;
};

// 'dref': the counted entries.
class CMpeg4DataReferences : public CMpeg4FullBox {
public:
    explicit CMpeg4DataReferences(CMpeg4DataInformation* owner);
    CMpeg4DataReferences(CMpeg4DataInformation* owner, int64_t position, uint32_t size);
    ~CMpeg4DataReferences() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int GetCount() const { return static_cast<int>(entries.size()); }
    // The entry with a reference added, or null outside the table.
    CMpeg4DataReference* Get(int index) const;
    // Appends with a reference added.
    void Add(CMpeg4DataReference* entry);

private:
    CMpeg4DataInformation* owner;
    std::vector<CMpeg4DataReference*> entries;
};

// 'dinf': holds one data-reference table.
class CMpeg4DataInformation : public CMpeg4Box {
public:
    CMpeg4DataInformation();
    CMpeg4DataInformation(int64_t position, uint32_t size);
    ~CMpeg4DataInformation() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // The entry with a reference added, or null.
    CMpeg4DataReference* GetDataReference(int index) const;
    int GetDataReferenceCount() const;
    // The entry's owner becomes this box; then it is appended.
    int AddDataReference(CMpeg4DataReference* entry);

private:
    CMpeg4DataReferences* references = nullptr;
};

} // namespace Orvelle::Kiv
