#include "cMultipartRecord.h"

#include "zRecord.h"
#include "zString.h"

#include <cstring>

namespace {

// Both bookkeeping variables come first in every section.
constexpr int kBookkeeping = 2;

} // namespace

int cMultipartRecord::Section::AddHeader(const char* name, const char* value) {
    if (!fRecord || !name || !*name) return -1;
    fRecord->SetCString(name, value ? value : "");
    return 0;
}

void cMultipartRecord::Section::SetDataSize(int size) {
    if (fRecord) fRecord->SetInt32(kDataSizeVar, size);
}

void cMultipartRecord::Section::SetDataOffset(int offset) {
    if (fRecord) fRecord->SetInt32(kDataOffsetVar, offset);
}

int cMultipartRecord::Section::GetDataSize() const {
    return fRecord ? fRecord->AsInt32(kDataSizeVar, 0) : 0;
}

int cMultipartRecord::Section::GetDataOffset() const {
    return fRecord ? fRecord->AsInt32(kDataOffsetVar, 0) : 0;
}

int cMultipartRecord::Section::HeaderCount() const {
    if (!fRecord) return -1;
    const int count = fRecord->VariableCount() - kBookkeeping;
    return count < 0 ? 0 : count;
}

int cMultipartRecord::Section::HeaderByIndex(int i, zString& name, zString& value) const {
    name.Clear();
    value.Clear();
    if (!fRecord || i < 0 || i >= HeaderCount()) return -1;
    const unsigned n = unsigned(i + kBookkeeping);
    const char* headerName = fRecord->VariableName(n);
    char buffer[64];
    const char* text = fRecord->AsCString(fRecord->VariableID(n), "", &buffer);
    name = headerName ? headerName : "";
    value = text ? text : "";
    return 0;
}

int cMultipartRecord::Section::HeaderSizeByIndex(int i, int& nameLength, int& valueLength) const {
    nameLength = valueLength = 0;
    if (!fRecord || i < 0 || i >= HeaderCount()) return -1;
    const unsigned n = unsigned(i + kBookkeeping);
    const char* headerName = fRecord->VariableName(n);
    char buffer[64];
    const char* text = fRecord->AsCString(fRecord->VariableID(n), "", &buffer);
    nameLength = headerName ? int(std::strlen(headerName)) : 0;
    valueLength = text ? int(std::strlen(text)) : 0;
    return 0;
}

const char* cMultipartRecord::Section::HeaderByName(const char* name, const char* def) const {
    if (!fRecord || !name) return def;
    return fRecord->AsCString(name, def);
}

int cMultipartRecord::SectionCount() const {
    return fRecord ? fRecord->ChildCount() : 0;
}

int cMultipartRecord::AddSection(int size, const char* contentType) {
    if (!fRecord) return -1;
    zRecord* section = new zRecord;
    section->SetInt32(kDataOffsetVar, 0);
    section->SetInt32(kDataSizeVar, size);
    if (contentType) section->SetCString(kContentType, contentType);
    fRecord->AddChild(section);
    return fRecord->ChildCount() - 1;
}

void cMultipartRecord::AddSectionHeader(int index, const char* name, const char* value) {
    Section section(GetSectionRecord(index));
    section.AddHeader(name, value);
}

int cMultipartRecord::GetSection(Section& section, int index) const {
    section.Set(GetSectionRecord(index));
    return section.IsNull() ? -1 : 0;
}

zRecord* cMultipartRecord::GetSectionRecord(int index) const {
    if (!fRecord || index < 0 || index >= fRecord->ChildCount()) return nullptr;
    return fRecord->Child(unsigned(index));
}

int cMultipartRecord::FindSectionBySectionHeaderValue(Section& section, const char* name,
                                                      const char* value) const {
    section.Set(nullptr);
    if (!fRecord || !name || !value) return -1;
    for (int i = 0; i < fRecord->ChildCount(); ++i) {
        zRecord* candidate = fRecord->Child(unsigned(i));
        const char* text = candidate ? candidate->AsCString(name, nullptr) : nullptr;
        if (text && std::strcmp(text, value) == 0) {
            section.Set(candidate);
            return 0;
        }
    }
    return -1;
}

const char* cMultipartRecord::GetBoundary() const {
    if (!fRecord) return kDefaultBoundary;
    const char* boundary = fRecord->AsCString(kBoundaryVar, nullptr);
    return boundary && *boundary ? boundary : kDefaultBoundary;
}
