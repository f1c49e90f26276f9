#pragma once

class zRecord;
class zString;

// The description of a "multipart/related" body in a record: the variable
// "Content-Type", the optional boundary "__quor_mime_boundry", and one child
// record per part (section) in body order. A section's first two variables
// are "__data_offset" and "__data_size" (32-bit integers); every further
// variable is one header of the part, named by the header name. This class
// only wraps the record; it owns nothing.
class cMultipartRecord {
public:
    static constexpr const char* kDefaultBoundary = "IjgjUbgkkxij_5734ra124vuktu9d";
    static constexpr const char* kContentType = "Content-Type";
    static constexpr const char* kMultipartRelated = "multipart/related";
    static constexpr const char* kBoundaryVar = "__quor_mime_boundry";
    static constexpr const char* kDataOffsetVar = "__data_offset";
    static constexpr const char* kDataSizeVar = "__data_size";

    // A handle on one section record; null when unset.
    class Section {
    public:
        Section() = default;
        explicit Section(zRecord* record) : fRecord(record) {}

        zRecord* Record() const { return fRecord; }
        void Set(zRecord* record) { fRecord = record; }
        bool IsNull() const { return fRecord == nullptr; }

        // 0, or -1 when the handle is null.
        int AddHeader(const char* name, const char* value);
        void SetDataSize(int size);
        void SetDataOffset(int offset);
        // 0 when the handle is null.
        int GetDataSize() const;
        int GetDataOffset() const;
        // Headers after the two bookkeeping variables; -1 when the handle is null.
        int HeaderCount() const;
        // Name and value of header i: 0, or -1 with both emptied.
        int HeaderByIndex(int i, zString& name, zString& value) const;
        // Their lengths (0 first): 0 or -1.
        int HeaderSizeByIndex(int i, int& nameLength, int& valueLength) const;
        // The header's value, or the default (also with a null handle).
        const char* HeaderByName(const char* name, const char* def) const;

    private:
        zRecord* fRecord = nullptr;
    };

    explicit cMultipartRecord(zRecord* record) : fRecord(record) {}

    zRecord* Record() const { return fRecord; }
    int SectionCount() const;
    // Appends a section of `size` data bytes, with a "Content-Type" header when
    // the type is given; answers its index.
    int AddSection(int size, const char* contentType);
    void AddSectionHeader(int index, const char* name, const char* value);
    // 0, or -1 with the handle null.
    int GetSection(Section& section, int index) const;
    zRecord* GetSectionRecord(int index) const;
    // The first section whose header `name` reads exactly `value`: 0, or -1
    // with the handle null.
    int FindSectionBySectionHeaderValue(Section& section, const char* name, const char* value) const;
    // The boundary, the default one when the record names none.
    const char* GetBoundary() const;

private:
    zRecord* fRecord;
};
