#pragma once

class zString;

// A file-system path: a text edited by going to the parent or to a child.
// Every assignment and GoChild drop one trailing separator, so "a/b/" is kept
// as "a/b" and "/" becomes the empty path. The text is not normalised: empty
// and ".." components stay as they are written.
class zFSPath {
public:
    static const char* const fDirString;

    zFSPath();
    zFSPath(const char* text);
    zFSPath(const zString& text);
    zFSPath(const zFSPath& other);
    ~zFSPath();

    zFSPath& operator=(const char* text);
    zFSPath& operator=(const zString& text);
    zFSPath& operator=(const zFSPath& other);

    // Replaces the text with the first `length` bytes of `text` (a negative
    // length: up to the terminator).
    void Assign(const char* text, int length);
    void StripTrailingDirectory();
    const char* GoParent();
    const char* GoChild(const char* name);
    const char* GetLeaf() const;
    const char* GetExtension() const;
    static const char* GetExtension(const char* text, int length);
    const char* StripFileExtension();
    static bool HasExtension(const char* path, const char* extension);
    static char* ConvertStringToLocalPathStyle(char* text, int length);
    char* ConvertStringToLocalPathStyle();
    static const char* DirectoryString();

    // The text; never null (the empty path reads as "").
    operator const char*() const { return fText; }
    const char* Str() const { return fText; }
    unsigned Length() const { return fLength; }

private:
    void Set(const char* text, unsigned length);

    char* fText;
    unsigned fLength;
};
