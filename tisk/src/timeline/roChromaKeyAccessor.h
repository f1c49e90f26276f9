#pragma once

#include "roUndoableAccessor.h"

struct ckParameters;
class zRecord;

// A chroma-key configuration record, read and written with defaults and
// undo (the owner binds the undoable accessor). No lock of its own.
class roChromaKeyAccessor : public roUndoableAccessor {
public:
    explicit roChromaKeyAccessor(zRecord* record) : m_record(record) {}
    // Read-only use: the setters of an accessor made so must not be called.
    explicit roChromaKeyAccessor(const zRecord* record) : m_record(const_cast<zRecord*>(record)) {}

    const char* AssetUniqueID();
    void SetAssetUniqueID(const char* id);
    bool Configured();
    void SetConfigured(bool configured);
    int Timestamp();
    void SetTimestamp(int stamp);
    void SetKeyColorCb(float cb);
    void SetKeyColorCr(float cr);
    bool IsUserGeneratedKeyColor();
    void SetIsUserGeneratedKeyColor(bool user);
    void SetSourceEncoding(int encoding);
    void SetSourceEncodingWidth(int width);

    void FromCkParameters(const ckParameters& params);
    void ToCkParameters(ckParameters& params);

private:
    void set_bool(unsigned key, bool value);
    zRecord* m_record;
};
