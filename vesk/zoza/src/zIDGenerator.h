// Process-wide ids: observers, tables, renderers, documents, temporary files.
#pragma once

#include <atomic>

class zString;

class zIDGenerator {
public:
    // The next id, from 1 up to 0xFFFFFFFD; running out ends the process.
    // The kind character only documents the call site.
    static unsigned int Generate(char kind);
    // A new random UUID in upper-case 8-4-4-4-12 form, stored in `out`;
    // returns the string's text.
    static const char* GenerateUUID(zString& out);

    static std::atomic<unsigned int> fCurrentID;
};

extern "C" unsigned int GetIDFromZGenerator();
