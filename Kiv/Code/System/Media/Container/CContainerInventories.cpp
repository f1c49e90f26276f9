#include "Media/Container/CContainerInventories.h"

#include "CFileDescriptorStream.h"
#include "CList.h"
#include "CPath.h"
#include "CStream.h"
#include "CString.h"
#include "Media/Container/CContainerContext.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

namespace {

// A score above this is a certain claim.
constexpr int kCertainScore = 255;

} // namespace

CContainerReader* CContainerReaderInventory::Create(CStream* stream) {
    if (stream == nullptr) return nullptr;
    // A copy: components may register on other threads while the candidates look at the stream.
    CList<CComponentFactory<CContainerReader>>* factories = Inventory::CopyFactories();
    CContainerReader* chosen = nullptr;
    int best = 0;
    for (int i = 0; i < factories->GetCount(); i++) {
        CComponentFactory<CContainerReader>* factory = factories->Get(i);
        CContainerReader* candidate = factory != nullptr ? factory->CreateInstance() : nullptr;
        ReleaseReference(factory);
        if (candidate == nullptr) continue;
        stream->Seek(0, CStream::Begin);
        int score = candidate->Validate(stream);
        if (score > best) {
            ReleaseReference(chosen);
            chosen = candidate;
            best = score;
            if (score > kCertainScore) break;
        } else {
            candidate->Release();
        }
    }
    factories->Release();
    return chosen;
}

CContainerReader* CContainerReaderInventory::Create(uint32_t code) {
    return Inventory::CreateInstance(code);
}

CContainerWriter* CContainerWriterInventory::Create(uint32_t code) {
    return Inventory::CreateInstance(code);
}

CContainerReader* CContainerReader::Create(CContainerContext* context) {
    if (context == nullptr) return nullptr;
    CString* path = nullptr;
    {
        CAutoLock lock(context);
        context->ResetFiles();
        if (context->MoveNextFile()) path = context->GetCurrentFilePath();
    }
    if (path == nullptr) return nullptr;
    CStream* stream = nullptr;
    int result = CFileDescriptorStream::Open(path, CFileStream::OpenRead, stream);
    path->Release();
    if (result < 0) return nullptr;
    CContainerReader* reader = CContainerReaderInventory::Create(stream);
    stream->Release();
    if (reader != nullptr) reader->SetContext(context);
    return reader;
}

CContainerReader* CContainerReader::Create(const CString* path) {
    CContainerDirectoryContext* context = CContainerDirectoryContext::Create(path);
    if (context == nullptr) return nullptr;
    CContainerReader* reader = Create(context);
    context->Release();
    return reader;
}

CContainerReader* CContainerReader::Create(CContainerContext* context, uint32_t code) {
    if (context == nullptr) return nullptr;
    CContainerReader* reader = CContainerReaderInventory::Create(code);
    if (reader != nullptr) reader->SetContext(context);
    return reader;
}

CContainerReader* CContainerReader::Create(const CString* path, uint32_t code) {
    CContainerDirectoryContext* context = CContainerDirectoryContext::Create(path);
    if (context == nullptr) return nullptr;
    CContainerReader* reader = Create(context, code);
    context->Release();
    return reader;
}

CContainerWriter* CContainerWriter::Create(CContainerContext* context, uint32_t code) {
    if (context == nullptr) return nullptr;
    CContainerWriter* writer = CContainerWriterInventory::Create(code);
    if (writer != nullptr) writer->SetContext(context);
    return writer;
}

CContainerWriter* CContainerWriter::Create(const CString* path, uint32_t code) {
    if (path == nullptr || path->GetLength() == 0) return nullptr;
    CString* directory = CPath::GetDirectoryName(path);
    if (directory == nullptr) directory = new CString("");
    auto* context = new CContainerDirectoryContext(directory);
    directory->Release();
    CContainerWriter* writer = Create(context, code);
    if (writer != nullptr) {
        CString* name = CPath::GetFileNameWithoutExtension(path);
        CString* extension = CPath::GetExtension(path);
        writer->SetName(name);
        if (extension != nullptr && extension->GetLength() > 0) writer->SetExtension(extension);
        ReleaseReference(name);
        ReleaseReference(extension);
    }
    context->Release();
    return writer;
}

} // namespace Orvelle::Kiv
