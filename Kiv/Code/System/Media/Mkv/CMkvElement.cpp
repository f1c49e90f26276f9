#include "Media/Mkv/CMkvElement.h"

#include "CList.h"
#include "CStream.h"
#include "Console.h"
#include "Media/Mkv/CMkvLeaves.h"
#include "Media/Mkv/CMkvWebMWriter.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMkvElement::CMkvElement(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvObject(header, length, position), children(new CList<CMkvObject>()) {}

CMkvElement::CMkvElement(uint64_t codedId) : CMkvObject(codedId), children(new CList<CMkvObject>()) {}

CMkvElement::~CMkvElement() {
    children->Release();
}

void CMkvElement::Remember(CMkvObject*& slot, CMkvObject* child) {
    CMkvObject* old = slot;
    slot = AddReference(child);
    ReleaseReference(old);
}

void CMkvElement::AddItem(CMkvObject* child) {
    children->Add(child);
}

CMkvObject* CMkvElement::CreateChild(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position) {
    return CMkvObject::Create(header, length, position);
}

void CMkvElement::UpdateLength() {
    int64_t size = 0;
    for (int i = 0; i < children->GetCount(); ++i) {
        RObject<CMkvObject> child(children->Get(i));
        if (child != nullptr) size += child->GetFullLength();
    }
    SetLength(size);
}

int CMkvElement::Write(CStream* stream) {
    int result = WriteHeader(stream);
    if (result < 0) return result;
    if ((result = WriteLength(stream)) < 0) return result;
    position = stream->GetPosition();
    for (int i = 0; i < children->GetCount(); ++i) {
        RObject<CMkvObject> child(children->Get(i));
        if (child == nullptr) continue;
        if ((result = child->Write(stream)) < 0) return result;
    }
    return result;
}

int CMkvElement::Rewrite(CStream* stream) {
    int result = stream->Seek(position, CStream::Begin);
    if (result < 0) return result;
    for (int i = 0; i < children->GetCount(); ++i) {
        RObject<CMkvObject> child(children->Get(i));
        if (child == nullptr) continue;
        if ((result = child->Write(stream)) < 0) return result;
    }
    return result;
}

CMkvObject* CMkvElement::GetItem(int64_t codedId) {
    for (int i = 0; i < children->GetCount(); ++i) {
        CMkvObject* child = children->Get(i);
        if (child != nullptr && child->GetObjectType() == static_cast<uint64_t>(codedId)) return child;
        ReleaseReference(child);
    }
    return nullptr;
}

CList<CMkvObject>* CMkvElement::GetItems(int64_t codedId) {
    auto* found = new CList<CMkvObject>();
    for (int i = 0; i < children->GetCount(); ++i) {
        RObject<CMkvObject> child(children->Get(i));
        if (child != nullptr && child->GetObjectType() == static_cast<uint64_t>(codedId)) found->Add(child);
    }
    return found;
}

int CMkvElement::Read(CStream* stream, CMkvReadData* data) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const int64_t size = GetLength();
    const bool unknownSize = size == -1;
    const int64_t end = position + size;
    int64_t consumed = 0;
    int result = 0;
    while (consumed != size) {
        // A known size the children have overrun cannot be met again.
        if (!unknownSize && consumed > size) break;
        CMkvEbmlVariable id;
        if ((result = id.Read(stream)) < 0) return result;
        if (id.GetLength() >= 5) {
            Console::SystemLog(1, "Error : CMkvElement::Read() : Invalid Mkv header - Might be OK. \n");
            if ((result = stream->Seek(-static_cast<int64_t>(id.GetLength() - 1), CStream::Current)) < 0)
                return result;
            consumed += 1;
            continue;
        }
        CMkvEbmlVariable childSize;
        if ((result = childSize.Read(stream)) < 0) return result;
        const int64_t here = stream->GetPosition();
        if (!unknownSize && here + childSize.GetValue() > end) {
            Console::SystemLog(
                1, "Error : CMkvElement::Read() : Child element is damaged. Skipping current element. \n");
            return stream->Seek(end, CStream::Begin);
        }
        RObject<CMkvObject> child(CMkvObject::Create(id, childSize, here));
        if (child == nullptr) {
            if (childSize.GetValue() < 0) return RESULT_ERROR;
            if ((result = stream->Seek(childSize.GetValue(), CStream::Current)) < 0) return result;
        } else {
            if ((result = child->Read(stream, data)) < 0) return result;
            AddItem(child);
        }
        consumed += childSize.GetValue() + static_cast<int64_t>(childSize.GetLength()) +
                    static_cast<int64_t>(id.GetLength());
    }
    return result;
}

void CMkvElement::Print() {
    Console::SystemLog(3, "CMkvElement: %llx \n", static_cast<unsigned long long>(GetObjectType()));
    for (int i = 0; i < children->GetCount(); ++i) {
        RObject<CMkvObject> child(children->Get(i));
        if (child != nullptr) child->Print();
    }
}

// --- EBML header ---

namespace {

constexpr uint64_t kEbmlIds[7] = {0x4286, 0x42F7, 0x42F2, 0x42F3, 0x4282, 0x4287, 0x4285};

} // namespace

CMkvEbml::CMkvEbml() : CMkvElement(0x1A45DFA3) {}

CMkvEbml::CMkvEbml(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvElement(header, length, position) {}

CMkvEbml::~CMkvEbml() {
    for (CMkvObject*& slot : remembered)
        ReleaseReference(slot);
}

void CMkvEbml::AddItem(CMkvObject* child) {
    if (child != nullptr) {
        for (int i = 0; i < 7; ++i)
            if (child->GetObjectType() == kEbmlIds[i]) Remember(remembered[i], child);
    }
    CMkvElement::AddItem(child);
}

CMkvUnsigned* CMkvEbml::GetEbmlVersion() const {
    return AddReference(static_cast<CMkvUnsigned*>(remembered[0]));
}
CMkvUnsigned* CMkvEbml::GetEbmlReadVersion() const {
    return AddReference(static_cast<CMkvUnsigned*>(remembered[1]));
}
CMkvUnsigned* CMkvEbml::GetEbmlMaxIdLength() const {
    return AddReference(static_cast<CMkvUnsigned*>(remembered[2]));
}
CMkvUnsigned* CMkvEbml::GetEbmlMaxSizeLength() const {
    return AddReference(static_cast<CMkvUnsigned*>(remembered[3]));
}
CMkvString* CMkvEbml::GetDocType() const {
    return AddReference(static_cast<CMkvString*>(remembered[4]));
}
CMkvUnsigned* CMkvEbml::GetDocTypeVersion() const {
    return AddReference(static_cast<CMkvUnsigned*>(remembered[5]));
}
CMkvUnsigned* CMkvEbml::GetDocTypeReadVersion() const {
    return AddReference(static_cast<CMkvUnsigned*>(remembered[6]));
}

CMkvEbml* CMkvEbml::Create(CMkvWriterProperties* properties) {
    auto* ebml = new CMkvEbml();
    auto unsignedLeaf = [](uint64_t id, uint64_t value) {
        auto* leaf = new CMkvUnsigned(id);
        leaf->SetValue(value);
        return leaf;
    };
    RObject<CMkvUnsigned> version(unsignedLeaf(0x4286, 1));
    RObject<CMkvUnsigned> readVersion(unsignedLeaf(0x42F7, 1));
    RObject<CMkvUnsigned> maxId(unsignedLeaf(0x42F2, 4));
    RObject<CMkvUnsigned> maxSize(unsignedLeaf(0x42F3, 8));
    RObject<CMkvString> docType(new CMkvString(0x4282));
    const int mode = properties != nullptr ? properties->GetMode() : 0;
    if (mode == CMkvWriterProperties::Matroska)
        docType->SetValue("matroska");
    else if (mode == CMkvWriterProperties::WebM)
        docType->SetValue("webm");
    else
        Console::SystemLog(1, "Unknown Mode \n");
    RObject<CMkvUnsigned> docVersion(unsignedLeaf(0x4287, 2));
    RObject<CMkvUnsigned> docReadVersion(unsignedLeaf(0x4285, 2));
    for (CMkvObject* child : {static_cast<CMkvObject*>(version), static_cast<CMkvObject*>(readVersion),
                              static_cast<CMkvObject*>(maxId), static_cast<CMkvObject*>(maxSize),
                              static_cast<CMkvObject*>(docType), static_cast<CMkvObject*>(docVersion),
                              static_cast<CMkvObject*>(docReadVersion)})
        ebml->AddItem(child);
    ebml->UpdateLength();
    return ebml;
}

} // namespace Orvelle::Kiv
