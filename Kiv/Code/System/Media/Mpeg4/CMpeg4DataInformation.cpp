#include "Media/Mpeg4/CMpeg4DataInformation.h"

#include "Media/Mpeg4/CMpeg4AppleDataReferences.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "Console.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

// --- entries ---

CMpeg4DataReference::CMpeg4DataReference(uint32_t type, uint8_t version, uint32_t flags)
    : CMpeg4FullBox(type, version, flags) {}

CMpeg4DataReference::CMpeg4DataReference(int64_t position, uint32_t size, uint32_t type)
    : CMpeg4FullBox(position, size, type) {}

CMpeg4UrlDataReference::CMpeg4UrlDataReference(const char* location)
    : CMpeg4DataReference(FourCharCode("url "), 0, 0), hasLocation(location != nullptr) {
    if (location != nullptr) {
        this->location = location;
        this->location.push_back('\0');
    }
}

CMpeg4UrlDataReference::CMpeg4UrlDataReference(int64_t position, uint32_t size)
    : CMpeg4DataReference(position, size, FourCharCode("url ")) {}

uint32_t CMpeg4UrlDataReference::GetSize() {
    return CMpeg4FullBox::GetSize() + static_cast<uint32_t>(location.size());
}

int CMpeg4UrlDataReference::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    location.clear();
    hasLocation = false;
    int64_t rest = GetRemaining(reader);
    if (rest > 0) {
        location.resize(static_cast<size_t>(rest));
        result = reader->ReadBytes(reinterpret_cast<unsigned char*>(location.data()), static_cast<int>(rest));
        if (result < 0) return result;
        hasLocation = true;
    }
    return result;
}

int CMpeg4UrlDataReference::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0 || location.empty()) return result;
    return writer->WriteBytes(reinterpret_cast<const unsigned char*>(location.data()),
                              static_cast<int>(location.size()));
}

int CMpeg4UrlDataReference::ReadBytes(int64_t, unsigned char*, int) {
    return RESULT_NOT_IMPLEMENTED;
}

CMpeg4DefaultDataReference::CMpeg4DefaultDataReference(int64_t position, uint32_t size, uint32_t type)
    : CMpeg4DataReference(position, size, type) {}

int CMpeg4DefaultDataReference::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    return reader->Seek(GetNextPosition(), CStream::Begin);
}

int CMpeg4DefaultDataReference::ReadBytes(int64_t, unsigned char*, int) {
    return RESULT_NOT_IMPLEMENTED;
}

// --- dref ---

CMpeg4DataReferences::CMpeg4DataReferences(CMpeg4DataInformation* owner)
    : CMpeg4FullBox(FourCharCode("dref"), 0, 0), owner(owner) {}

CMpeg4DataReferences::CMpeg4DataReferences(CMpeg4DataInformation* owner, int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("dref")), owner(owner) {}

CMpeg4DataReferences::~CMpeg4DataReferences() {
    for (CMpeg4DataReference* entry : entries)
        entry->Release();
}

uint32_t CMpeg4DataReferences::GetSize() {
    uint32_t total = CMpeg4FullBox::GetSize() + 4;
    for (CMpeg4DataReference* entry : entries)
        total += entry->GetSize();
    return total;
}

CMpeg4DataReference* CMpeg4DataReferences::Get(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return AddReference(entries[static_cast<size_t>(index)]);
}

void CMpeg4DataReferences::Add(CMpeg4DataReference* entry) {
    if (entry != nullptr) entries.push_back(AddReference(entry));
}

int CMpeg4DataReferences::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    uint32_t count = 0;
    if ((result = reader->ReadInt32(&count)) < 0) return result;
    for (uint32_t i = 0; i < count; i++) {
        // An entry cannot start at or past the end of the table: a count
        // larger than the entries present is out of sync, not a long walk.
        if (reader->GetPosition() >= GetNextPosition()) {
            Console::SystemLog(1, "CMpeg4DataReferences::Read: out of sync by %lld bytes\n", 0LL);
            return RESULT_ERROR;
        }
        int64_t childPosition = 0;
        uint32_t childSize = 0;
        uint32_t type = 0;
        if ((result = ReadChildHeader(reader, &childPosition, &childSize, &type)) < 0) return result;
        CMpeg4DataReference* entry = nullptr;
        if (type == FourCharCode("url ")) {
            entry = new CMpeg4UrlDataReference(childPosition, childSize);
        } else if (type == FourCharCode("alis")) {
            entry = new CMpeg4AppleAliasDataReference(childPosition, childSize);
        } else if (type == FourCharCode("hndl")) {
            entry = new CMpeg4AppleHandleDataReference(childPosition, childSize);
        } else {
            entry = new CMpeg4DefaultDataReference(childPosition, childSize, type);
        }
        result = entry->Read(reader);
        if (result < 0) {
            entry->Release();
            return result;
        }
        entry->SetOwner(owner);
        entries.push_back(entry);
    }
    return CheckEnd(reader, "CMpeg4DataReferences");
}

int CMpeg4DataReferences::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(entries.size()))) < 0) return result;
    for (CMpeg4DataReference* entry : entries) {
        if ((result = entry->Write(writer)) < 0) return result;
    }
    return result;
}

// --- dinf ---

CMpeg4DataInformation::CMpeg4DataInformation()
    : CMpeg4Box(FourCharCode("dinf")), references(new CMpeg4DataReferences(this)) {}

CMpeg4DataInformation::CMpeg4DataInformation(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("dinf")) {}

CMpeg4DataInformation::~CMpeg4DataInformation() {
    ReleaseReference(references);
}

uint32_t CMpeg4DataInformation::GetSize() {
    return CMpeg4Box::GetSize() + (references != nullptr ? references->GetSize() : 0);
}

int CMpeg4DataInformation::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    while (reader->GetPosition() < GetNextPosition()) {
        int64_t childPosition = 0;
        uint32_t childSize = 0;
        uint32_t type = 0;
        if ((result = ReadChildHeader(reader, &childPosition, &childSize, &type)) < 0) return result;
        if (type == FourCharCode("dref")) {
            ReleaseReference(references);
            references = new CMpeg4DataReferences(this, childPosition, childSize);
            result = references->Read(reader);
        } else {
            result = CMpeg4SkipBox::Skip(childPosition, childSize, type, reader);
        }
        if (result < 0) return result;
    }
    return CheckEnd(reader, "CMpeg4DataInformation");
}

int CMpeg4DataInformation::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0 || references == nullptr) return result;
    return references->Write(writer);
}

CMpeg4DataReference* CMpeg4DataInformation::GetDataReference(int index) const {
    return references != nullptr ? references->Get(index) : nullptr;
}

int CMpeg4DataInformation::GetDataReferenceCount() const {
    return references != nullptr ? references->GetCount() : 0;
}

int CMpeg4DataInformation::AddDataReference(CMpeg4DataReference* entry) {
    if (entry == nullptr) return RESULT_ARGUMENT_NULL;
    if (references == nullptr) references = new CMpeg4DataReferences(this);
    entry->SetOwner(this);
    references->Add(entry);
    return 0;
}

} // namespace Orvelle::Kiv
