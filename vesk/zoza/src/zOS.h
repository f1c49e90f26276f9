#pragma once

class zString;

// Which system the program runs on and what the processor offers.
class zOS {
public:
    enum { kVectorMMX = 2, kVectorSSE = 4, kVectorSSE2 = 8, kVectorAltivec = 16 };

    static int GetFamily();
    static bool IsAppRunning64Bit();
    // Writes "macosx" and a terminator (7 bytes).
    static void GetShortName(char* out);
    // Writes "mac" and a terminator (4 bytes).
    static void GetFamilyName(char* out);

    // Release tests by four-character release code; an unknown code is false.
    static bool IsVersionOrLater(unsigned long code);
    static bool IsVersion(unsigned long code);
    // The same tests against a given packed version (0xMMmp, 0x1075 = 10.7.5).
    static bool IsVersionOrLater(unsigned long code, unsigned version);
    static bool IsVersion(unsigned long code, unsigned version);

    static int GetVectorUnitCaps();
    static void GetDetailedOSVersion(zString& out);
    // The same text for the given capability bits.
    static void GetDetailedOSVersion(zString& out, int vectorCaps);
    static int GetCPUCount();
    // The code is not translated: answers the string's text.
    static const char* ErrorAsString(long code, zString& text);
};
