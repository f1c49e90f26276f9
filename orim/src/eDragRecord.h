#pragma once

class zRecord;

// The layout of a drag record: "content" holds which kinds it carries
// (kFiles, kRecord, kText); one child "master" record per kind, its
// "content" the kind. The files master holds one child per file
// ({"content" 1, "name" path}); the record master holds the carried records
// as its children and the text as its "text".
class eDragRecord {
public:
    enum : unsigned { kFiles = 1, kRecord = 2, kText = 4 };

    static void SetContents(zRecord& drag, unsigned bits);
    static unsigned GetContents(const zRecord& drag);

    static void AppendFile(zRecord& drag, const char* path);
    static int GetFileCount(const zRecord& drag);
    static const char* GetFile(const zRecord& drag, int index, const char* def);
    // Orders the files by path.
    static void SortByName(zRecord& drag);

    // Carries a copy of the record.
    static void SetRecord(zRecord& drag, const zRecord& record);
    // The first carried record, or the default.
    static zRecord* GetRecord(const zRecord& drag, zRecord* def);

    // A null text removes the text (and only the text's bit).
    static void SetText(zRecord& drag, const char* text);
    static const char* GetText(const zRecord& drag, const char* def);

    // The master of a kind; made (and appended) when asked to and missing.
    static zRecord* Master(zRecord& drag, unsigned kind, bool make);
    static const zRecord* Master(const zRecord& drag, unsigned kind);
};
