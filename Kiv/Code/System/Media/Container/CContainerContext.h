#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CContainerReader;
class CContainerWriter;
class CStream;
class CString;
class ExternalStream;
template <typename T> class CList;

// Where a container's files live. It opens streams for the container's
// readers and writers and keeps the names they used, in order, once each.
class CContainerContext : public CObject {
public:
    static constexpr uint32_t Directory = FourCharCode("dcxt");
    static constexpr uint32_t Stream = FourCharCode("scxt");
    static constexpr uint32_t MultiFile = FourCharCode("mcxt");
    static constexpr uint32_t External = FourCharCode("ecxt");

    explicit CContainerContext(uint32_t kind);
    ~CContainerContext() override;

    // Full path of the name under the cursor, a new string or null.
    virtual CString* GetCurrentFilePath() = 0;
    virtual int AddFilePath(const CString* path) = 0;
    virtual int OpenStream(CContainerReader* reader, const CString* name, CStream*& stream) = 0;
    virtual int OpenStream(CContainerWriter* writer, const CString* name, CStream*& stream) = 0;

    void ResetFiles();
    // True while a name is under the cursor.
    bool MoveNextFile();
    // With a reference added, or null.
    CString* GetCurrentFileName();
    // Appends unless an equal name is listed.
    int AddFileName(const CString* name);
    int GetFileCount();

private:
    CList<CString>* names;
    int cursor = -1;
};

class CContainerDirectoryContext : public CContainerContext {
public:
    explicit CContainerDirectoryContext(const CString* directory);
    explicit CContainerDirectoryContext(const char* directory);
    explicit CContainerDirectoryContext(const wchar_t* directory);
    ~CContainerDirectoryContext() override;

    // A context on the path's directory listing its file name; null for an empty path.
    static CContainerDirectoryContext* Create(const CString* path);

    CString* GetCurrentFilePath() override;
    // RESULT_ERROR: names only come from opening.
    int AddFilePath(const CString* path) override;
    int OpenStream(CContainerReader* reader, const CString* name, CStream*& stream) override;
    int OpenStream(CContainerWriter* writer, const CString* name, CStream*& stream) override;

    // With a reference added.
    CString* GetPath() const;

private:
    CString* directory;
};

// One open stream shared by every open.
class CContainerStreamContext : public CContainerContext {
public:
    explicit CContainerStreamContext(CStream* stream);
    ~CContainerStreamContext() override;

    CString* GetCurrentFilePath() override { return nullptr; }
    int AddFilePath(const CString* path) override;
    int OpenStream(CContainerReader* reader, const CString* name, CStream*& stream) override;
    int OpenStream(CContainerWriter* writer, const CString* name, CStream*& stream) override;

private:
    CStream* stream;
};

// Files of several kinds, each with a directory context of its own.
class CContainerMultiFileContext : public CContainerContext {
public:
    class CMultiFileCtxInfo : public CObject {
    public:
        CMultiFileCtxInfo(uint32_t type, const CString* name, CContainerDirectoryContext* context);
        ~CMultiFileCtxInfo() override;
        uint32_t GetFileType() const { return type; }
        // Borrowed.
        const CString* GetName() const { return name; }
        CContainerDirectoryContext* GetContext() const { return context; }

    private:
        CContainerDirectoryContext* context;
        uint32_t type;
        CString* name;
    };

    CContainerMultiFileContext();
    ~CContainerMultiFileContext() override;
    static CContainerMultiFileContext* Create();

    CString* GetCurrentFilePath() override { return nullptr; }
    int AddFilePath(const CString* path) override;
    int OpenStream(CContainerReader* reader, const CString* name, CStream*& stream) override;
    int OpenStream(CContainerWriter* writer, const CString* name, CStream*& stream) override;

    // RESULT_FORMAT_ERROR when the path has no directory.
    int AddFullFileName(const CString* path, uint32_t type);
    // RESULT_ARGUMENT_OUT_OF_RANGE when no entry has the type.
    int GetFirstCtxInfoOfType(uint32_t type, CMultiFileCtxInfo*& entry);
    // With a reference added.
    CList<CMultiFileCtxInfo>* GetContextTypeList() const;

private:
    CList<CMultiFileCtxInfo>* entries;
};

// What a user of the library implements to supply files its own way. Texts
// are UTF-8; an empty answer means none.
class ExternalContainerContext {
public:
    virtual ~ExternalContainerContext() = default;
    virtual const char* GetCurrentFilePath(const char* fileName) = 0;
    virtual const char* AddFilePath(const char* path) = 0;
    virtual int OpenStream(CContainerReader* reader, const char* name, ExternalStream*& stream) = 0;
    virtual int OpenStream(CContainerWriter* writer, const char* name, ExternalStream*& stream) = 0;
};

class CExternalContainerContext : public CContainerContext {
public:
    // Takes ownership of the external object.
    explicit CExternalContainerContext(ExternalContainerContext* external);
    ~CExternalContainerContext() override;

    CString* GetCurrentFilePath() override;
    int AddFilePath(const CString* path) override;
    int OpenStream(CContainerReader* reader, const CString* name, CStream*& stream) override;
    int OpenStream(CContainerWriter* writer, const CString* name, CStream*& stream) override;

private:
    ExternalContainerContext* external;
};

} // namespace Orvelle::Kiv
