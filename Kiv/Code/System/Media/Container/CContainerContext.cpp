#include "Media/Container/CContainerContext.h"

#include "CBufferedStream.h"
#include "CDirectory.h"
#include "CExternalStream.h"
#include "CFileDescriptorStream.h"
#include "CList.h"
#include "CPath.h"
#include "CString.h"
#include "Console.h"
#include "Media/Container/CContainer.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// Readers and writers get 16 buffers of the container's cache size.
constexpr int kBufferCount = 16;

CStream* Buffered(CStream* file, int cacheSize) {
    if (cacheSize <= 0) return file;
    CStream* buffered = new CBufferedStream(file, cacheSize, kBufferCount);
    file->Release();
    return buffered;
}

} // namespace

// --- base ---

CContainerContext::CContainerContext(uint32_t kind) : CObject(kind), names(new CList<CString>()) {}

CContainerContext::~CContainerContext() {
    names->Release();
}

void CContainerContext::ResetFiles() {
    CAutoLock lock(this);
    cursor = -1;
}

bool CContainerContext::MoveNextFile() {
    CAutoLock lock(this);
    if (cursor < names->GetCount()) cursor++;
    return cursor < names->GetCount();
}

CString* CContainerContext::GetCurrentFileName() {
    CAutoLock lock(this);
    if (cursor < 0 || cursor >= names->GetCount()) return nullptr;
    return names->Get(cursor);
}

int CContainerContext::AddFileName(const CString* name) {
    CAutoLock lock(this);
    for (int i = 0; i < names->GetCount(); i++) {
        CString* listed = names->Get(i);
        bool equal = CString::Equals(listed, name);
        ReleaseReference(listed);
        if (equal) return 0;
    }
    CString* copy = CString::Clone(name);
    names->Add(copy);
    ReleaseReference(copy);
    return 0;
}

int CContainerContext::GetFileCount() {
    CAutoLock lock(this);
    return names->GetCount();
}

// --- directory ---

CContainerDirectoryContext::CContainerDirectoryContext(const CString* path)
    : CContainerContext(Directory), directory(path != nullptr ? CString::Clone(path) : new CString("")) {}

CContainerDirectoryContext::CContainerDirectoryContext(const char* path)
    : CContainerContext(Directory), directory(new CString(path != nullptr ? path : "")) {}

CContainerDirectoryContext::CContainerDirectoryContext(const wchar_t* path)
    : CContainerContext(Directory), directory(path != nullptr ? new CString(path) : new CString("")) {}

CContainerDirectoryContext::~CContainerDirectoryContext() {
    ReleaseReference(directory);
}

CContainerDirectoryContext* CContainerDirectoryContext::Create(const CString* path) {
    if (path == nullptr || path->GetLength() == 0) return nullptr;
    CString* name = CPath::GetFileName(path);
    if (name == nullptr || name->GetLength() == 0) {
        ReleaseReference(name);
        return nullptr;
    }
    // A bare file name lives in the current directory.
    CString* folder = CPath::GetDirectoryName(path);
    auto* context = new CContainerDirectoryContext(folder);
    context->AddFileName(name);
    ReleaseReference(folder);
    name->Release();
    return context;
}

CString* CContainerDirectoryContext::GetPath() const {
    return AddReference(directory);
}

CString* CContainerDirectoryContext::GetCurrentFilePath() {
    CString* name = GetCurrentFileName();
    if (name == nullptr) return nullptr;
    CString* path = directory->GetLength() == 0 ? CString::Clone(name) : CPath::Combine(directory, name);
    name->Release();
    return path;
}

int CContainerDirectoryContext::AddFilePath(const CString*) {
    return RESULT_ERROR;
}

int CContainerDirectoryContext::OpenStream(CContainerReader* reader, const CString* name, CStream*& stream) {
    if (name == nullptr) return RESULT_ARGUMENT_NULL;
    CString* path = directory->GetLength() == 0 ? CString::Clone(name) : CPath::Combine(directory, name);
    auto* file = new CFileDescriptorStream(CFileStream::OpenRead);
    int result = file->Open(path);
    path->Release();
    int timeout = reader != nullptr ? reader->GetReadTimeout() : 0;
    if (result >= 0 && timeout > 0) {
        // A file still being written is read as it grows.
        result = file->SetReadTimeout(timeout);
        if (result >= 0) result = file->Cache(false);
    }
    if (result < 0) {
        file->Release();
        return result;
    }
    stream = Buffered(file, reader != nullptr ? reader->GetCacheSize() : 0);
    AddFileName(name);
    return 0;
}

int CContainerDirectoryContext::OpenStream(CContainerWriter* writer, const CString* name, CStream*& stream) {
    if (name == nullptr) return RESULT_ARGUMENT_NULL;
    CString* path = directory->GetLength() == 0 ? CString::Clone(name) : CPath::Combine(directory, name);
    CString* folder = CPath::GetDirectoryName(path);
    if (folder != nullptr && folder->GetLength() > 0 && !CDirectory::Exists(folder) &&
        !CDirectory::CreateDirectory(folder)) {
        Console::SystemLog(1, "CContainerDirectoryContext::OpenStream: unable to create directory '%s'\n",
                           folder->GetChars());
    }
    ReleaseReference(folder);
    auto* file = new CFileDescriptorStream(CFileStream::CreateReadWrite);
    int result = file->Open(path);
    path->Release();
    if (result < 0) {
        file->Release();
        return result;
    }
    stream = Buffered(file, writer != nullptr ? writer->GetCacheSize() : 0);
    AddFileName(name);
    return 0;
}

// --- stream ---

CContainerStreamContext::CContainerStreamContext(CStream* stream)
    : CContainerContext(Stream), stream(AddReference(stream)) {}

CContainerStreamContext::~CContainerStreamContext() {
    ReleaseReference(stream);
}

int CContainerStreamContext::AddFilePath(const CString*) {
    return RESULT_ERROR;
}

int CContainerStreamContext::OpenStream(CContainerReader*, const CString*, CStream*& out) {
    out = AddReference(stream);
    return 0;
}

int CContainerStreamContext::OpenStream(CContainerWriter*, const CString*, CStream*& out) {
    out = AddReference(stream);
    return 0;
}

// --- multi-file ---

CContainerMultiFileContext::CMultiFileCtxInfo::CMultiFileCtxInfo(uint32_t type, const CString* name,
                                                                 CContainerDirectoryContext* context)
    : CObject(0), context(AddReference(context)), type(type), name(CString::Clone(name)) {}

CContainerMultiFileContext::CMultiFileCtxInfo::~CMultiFileCtxInfo() {
    ReleaseReference(context);
    ReleaseReference(name);
}

CContainerMultiFileContext::CContainerMultiFileContext()
    : CContainerContext(MultiFile), entries(new CList<CMultiFileCtxInfo>()) {}

CContainerMultiFileContext::~CContainerMultiFileContext() {
    entries->Release();
}

CContainerMultiFileContext* CContainerMultiFileContext::Create() {
    return new CContainerMultiFileContext();
}

int CContainerMultiFileContext::AddFilePath(const CString*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CContainerMultiFileContext::OpenStream(CContainerReader*, const CString*, CStream*&) {
    return RESULT_NOT_IMPLEMENTED;
}

int CContainerMultiFileContext::OpenStream(CContainerWriter*, const CString*, CStream*&) {
    return RESULT_NOT_IMPLEMENTED;
}

int CContainerMultiFileContext::AddFullFileName(const CString* path, uint32_t type) {
    CString* folder = path != nullptr ? CPath::GetDirectoryName(path) : nullptr;
    if (folder == nullptr) return RESULT_FORMAT_ERROR;
    auto* context = new CContainerDirectoryContext(folder);
    auto* entry = new CMultiFileCtxInfo(type, path, context);
    CAutoLock lock(this);
    entries->Add(entry);
    entry->Release();
    context->Release();
    folder->Release();
    return 0;
}

int CContainerMultiFileContext::GetFirstCtxInfoOfType(uint32_t type, CMultiFileCtxInfo*& entry) {
    CAutoLock lock(this);
    for (int i = 0; i < entries->GetCount(); i++) {
        CMultiFileCtxInfo* candidate = entries->Get(i);
        if (candidate->GetFileType() == type) {
            entry = candidate;
            return 0;
        }
        candidate->Release();
    }
    return RESULT_ARGUMENT_OUT_OF_RANGE;
}

CList<CContainerMultiFileContext::CMultiFileCtxInfo>* CContainerMultiFileContext::GetContextTypeList() const {
    return AddReference(entries);
}

// --- external ---

CExternalContainerContext::CExternalContainerContext(ExternalContainerContext* external)
    : CContainerContext(External), external(external) {}

CExternalContainerContext::~CExternalContainerContext() {
    delete external;
}

CString* CExternalContainerContext::GetCurrentFilePath() {
    CString* name = GetCurrentFileName();
    if (name == nullptr || external == nullptr) {
        ReleaseReference(name);
        return nullptr;
    }
    const char* path = external->GetCurrentFilePath(name->GetChars());
    name->Release();
    return path != nullptr && path[0] != 0 ? new CString(path) : nullptr;
}

int CExternalContainerContext::AddFilePath(const CString* path) {
    if (external == nullptr || path == nullptr) return RESULT_ERROR;
    const char* name = external->AddFilePath(path->GetChars());
    if (name == nullptr || name[0] == 0) return RESULT_ERROR;
    CString* text = new CString(name);
    int result = AddFileName(text);
    text->Release();
    return result;
}

int CExternalContainerContext::OpenStream(CContainerReader* reader, const CString* name, CStream*& stream) {
    if (name == nullptr) return RESULT_ARGUMENT_NULL;
    if (external == nullptr) return RESULT_NULL_POINTER;
    ExternalStream* opened = nullptr;
    int result = external->OpenStream(reader, name->GetChars(), opened);
    if (result < 0) return result;
    if (opened == nullptr) return RESULT_NULL_POINTER;
    stream = new CExternalStream(opened);
    AddFileName(name);
    return 0;
}

int CExternalContainerContext::OpenStream(CContainerWriter* writer, const CString* name, CStream*& stream) {
    if (name == nullptr) return RESULT_ARGUMENT_NULL;
    if (external == nullptr) return RESULT_NULL_POINTER;
    ExternalStream* opened = nullptr;
    int result = external->OpenStream(writer, name->GetChars(), opened);
    if (result < 0) return result;
    if (opened == nullptr) return RESULT_NULL_POINTER;
    stream = new CExternalStream(opened);
    AddFileName(name);
    return 0;
}

} // namespace Orvelle::Kiv
