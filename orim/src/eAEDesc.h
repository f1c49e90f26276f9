#pragma once

#include "appleevents/aeEvents.h"

class zString;
struct FSRef;

// One event descriptor that owns its data: usable wherever an AEDesc is.
// Every operation that asks the event layer answers its status (0 success).
class eAEDesc : public AEDesc {
public:
    eAEDesc() = default;
    ~eAEDesc();
    eAEDesc(const eAEDesc&) = delete;
    eAEDesc& operator=(const eAEDesc&) = delete;

    // The setters write a new descriptor; they are used on empty ones.
    int CreateDesc(unsigned type, const void* data, int size);
    // A 'utf8' descriptor of the string's bytes.
    int CreateString(const zString& text);
    // A negative length takes the text up to its NUL.
    int CreateString(const char* text, int length);
    int SetInt32(int value);
    int SetBoolean(bool value);
    int Copy(const eAEDesc& other);
    int Copy(const AEDesc& other);
    int Coerce(unsigned type, eAEDesc& out) const;
    int Coerce(unsigned type, AEDesc& out) const;

    // Copies min(actual, size) bytes; errAETypeError unless the sizes match
    // (ask with no buffer and size 0 first for the size).
    int GetRawData(void* buffer, int size, int* actual) const;
    static int GetRawData(const AEDesc* desc, void* buffer, int size, int* actual);
    // Coerced to the type first; the coercion's error when that fails.
    static int CoerceRawData(const AEDesc* desc, unsigned type, void* buffer, int size, int* actual);
    // The outputs stay as they were when the descriptor cannot be read so.
    int GetInt32(int& out) const;
    static int GetInt32(const AEDesc& desc, int& out);
    int GetBoolean(bool& out) const;
    static int GetBoolean(const AEDesc& desc, bool& out);
    // A property code: 'prop' here, 'pnam' for the static form.
    int GetProperty(int& out) const;
    static int GetProperty(const AEDesc& desc, int& out);
    // As 'utf8', or else as 'TEXT'; the text ends at its first NUL.
    int GetString(zString& out) const;
    static int GetString(const AEDesc& desc, zString& out);
    // The file the descriptor names: an 'fsrf' descriptor, or a path as
    // text; fnfErr (-43) when no file is there.
    static int GetFSRef(const AEDesc* desc, FSRef* out);
};

// One installed object accessor, removed again when the holder goes. A
// holder that was never installed removes nothing.
class eAEAccessor {
public:
    eAEAccessor() = default;
    ~eAEAccessor();
    eAEAccessor(const eAEAccessor&) = delete;
    eAEAccessor& operator=(const eAEAccessor&) = delete;
    // Recorded even when the installation fails.
    int Install(unsigned desiredClass, unsigned containerType, OSLAccessorProcPtr accessor, void* refcon,
                bool system);

private:
    OSLAccessorProcPtr fCallback = nullptr;
    unsigned fDesiredClass = 0;
    unsigned fContainerType = 0;
    bool fSystem = false;
};

// One installed event handler, removed again when the holder goes.
class eAEEventHandler {
public:
    eAEEventHandler() = default;
    ~eAEEventHandler();
    eAEEventHandler(const eAEEventHandler&) = delete;
    eAEEventHandler& operator=(const eAEEventHandler&) = delete;
    int Install(unsigned eventClass, unsigned eventID, AEEventHandlerProcPtr handler, void* refcon,
                bool system);

private:
    AEEventHandlerProcPtr fCallback = nullptr;
    unsigned fEventClass = 0;
    unsigned fEventID = 0;
    bool fSystem = false;
};

// Script source of the platform's script language. This platform has none:
// every script fails.
class eOSA {
public:
    // -1 when the script gives no result or fails (the result unchanged),
    // else 0 with the result's text.
    static int ExecuteAppleScript(const char* source, int length, zString& result);
    static int ExecuteAppleScript(const zString& source, zString& result);
};

// Associating the document extension with the application.
class eOSFileExtn {
public:
    virtual ~eOSFileExtn() = default;
    // Null: this platform has no association to make.
    static eOSFileExtn* Factory();
    virtual void AssociateToApp(const char* applicationName, const char* kind, const char* extension);
};
