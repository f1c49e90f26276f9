#pragma once

#include "zString.h"

// The application's document class as the platform sees it. Documents are
// read and written by the application itself, never through this class:
// its data operations refuse with "<operation> is unimplemented".
class eHalvaneDocument {
public:
    virtual ~eHalvaneDocument() = default;

    // No interface file describes the document's window.
    const char* windowNibName() const { return nullptr; }
    bool autosavesInPlace() const { return false; }
    void windowControllerDidLoadNib() {}

    // -1 always, with the error's name ("UnimplementedMethod") and reason.
    int dataOfType(const char* type, zString* errorName, zString* reason);
    int readFromData(const void* bytes, unsigned length, const char* type, zString* errorName,
                     zString* reason);
};
