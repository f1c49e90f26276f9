#pragma once

#include "Media/Mpeg4/CMpeg4DataInformation.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Orvelle::Kiv {

class CStream;

// A Macintosh alias record: the target's names and the extended records
// that carry its paths.
class CMpeg4AppleAliasRecord : public CObject {
public:
    static constexpr int MaxExtendedRecords = 16;

    CMpeg4AppleAliasRecord();

    int Read(const unsigned char* bytes, int length);

    uint32_t GetUserType() const { return userType; }
    uint16_t GetKind() const { return kind; }
    // Tag 14, else the file name field.
    std::string GetTargetName() const;
    // Tag 15, else the volume name field.
    std::string GetVolumeName() const;
    // The text of the first record with the tag; false when there is none.
    bool GetExtendedInfo(int tag, std::string* text) const;
    int GetExtendedInfoCount() const { return static_cast<int>(records.size()); }
    // By record index, with the tag handed back.
    bool GetExtendedInfo(int index, int* tag, std::string* text) const;

private:
    struct Record {
        int tag;
        std::vector<unsigned char> data;
    };

    uint32_t userType = 0;
    uint16_t version = 0;
    uint16_t kind = 0;
    std::string volumeName;
    std::string fileName;
    std::vector<Record> records;
};

// 'alis': the samples lie in the file an alias record names, or in this
// file when the reference is self-contained.
class CMpeg4AppleAliasDataReference : public CMpeg4DataReference {
public:
    // A null record makes a self-contained reference.
    CMpeg4AppleAliasDataReference(const unsigned char* alias, size_t length);
    CMpeg4AppleAliasDataReference(int64_t position, uint32_t size);
    ~CMpeg4AppleAliasDataReference() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    // Opens the aliased file on first use and reads from it.
    int ReadBytes(int64_t position, unsigned char* buffer, int count) override;

    // Where the movie that holds the reference was read from.
    void SetMovieDirectory(const std::string& directory) { movieDirectory = directory; }
    int OpenAlias();
    const std::vector<unsigned char>& GetAlias() const { return alias; }

private:
    // Opens path when it names a file; 1 when it does not exist.
    int TryOpen(const std::string& path);

    std::vector<unsigned char> alias;
    std::string movieDirectory;
    CStream* stream = nullptr;
};

// 'hndl': the samples are held in the reference itself.
class CMpeg4AppleHandleDataReference : public CMpeg4DataReference {
public:
    CMpeg4AppleHandleDataReference(const unsigned char* data, size_t length);
    CMpeg4AppleHandleDataReference(int64_t position, uint32_t size);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    int ReadBytes(int64_t position, unsigned char* buffer, int count) override;

private:
    bool hasData = false;
    std::vector<unsigned char> data;
};

} // namespace Orvelle::Kiv
