#pragma once

#include "zRecordable.h"

class zColor;
class zCritical;
class zFloatPoint;
class zPoint;
class zRect;
class zString;
struct zStringCmp;
template <class K, class V, class Cmp> class zMap;

// Settings kept as plain text pairs: a map from text keys (unique, compared
// byte-wise, iterated in that order) to text values, with typed accessors that
// write and read fixed text forms. Every operation except Copy holds the
// object's own re-entrant lock. In a record the map is an element tagged
// "KeyValuePairs" holding one "KeyValuePair" per key with the texts "KeyName"
// and "KeyValue". A null key is never present and never stored.
class zKeyValueRecord : public zRecordable {
public:
    static const char* const kPairsTag;
    static const char* const kPairTag;
    static const char* const kKeyName;
    static const char* const kKeyValue;

    zKeyValueRecord();
    ~zKeyValueRecord() override;

    int Count() const;
    bool HasKey(const char* key) const;
    // The value's length in bytes, 0 when the key is absent.
    unsigned int GetStringLength(const char* key) const;
    void MakeEmpty();

    // Inserts or replaces; a null value stores the empty text.
    void SetCString(const char* key, const char* value);
    void SetBool(const char* key, bool value);           // "1" or "0"
    void SetInt32(const char* key, int value);           // "%d"
    void SetUInt32(const char* key, unsigned int value); // "%u"
    void SetDouble(const char* key, double value);       // "%.15lf"
    void SetRect(const char* key, const zRect& value);   // "left,top,right,bottom"
    void SetPoint(const char* key, const zPoint& value); // "x,y"
    // "r,g,b" when opaque, else "r,g,b,a".
    void SetColor(const char* key, const zColor& value);
    void SetFloatPoint(const char* key, const zFloatPoint& value); // "%f,%f"

    // When present `out` receives the value and its text is answered; when
    // absent `out` receives the default (null: the empty text) and the default
    // pointer itself is answered.
    const char* AsCString(const char* key, zString& out, const char* def) const;
    // Typed reads: the default when the key is absent, its value empty, or the
    // text does not hold every number the form needs (AsBool, AsUInt32: when
    // no number starts it). AsInt32 answers the default only for an absent
    // key (other texts read as "%d" does, 0 when not a number); AsDouble reads
    // a non-numeric text as 0.
    bool AsBool(const char* key, bool def) const;
    int AsInt32(const char* key, int def) const;
    unsigned int AsUInt32(const char* key, unsigned int def) const;
    double AsDouble(const char* key, double def) const;
    zRect AsRect(const char* key, const zRect& def) const;
    zPoint AsPoint(const char* key, const zPoint& def) const;
    // Three numbers give an opaque colour, four carry the alpha too.
    zColor AsColor(const char* key, const zColor& def) const;
    zFloatPoint AsFloatPoint(const char* key, const zFloatPoint& def) const;

    // Makes dst a copy of src, in key order. Takes only dst's lock: the caller
    // keeps src unchanged meanwhile.
    static void Copy(const zKeyValueRecord& src, zKeyValueRecord& dst);
    void Print() const;

    // Replaces the map with the pairs of the index-th "KeyValuePairs" element
    // (the record itself included, at any depth). -1 when there is no such
    // element, or when one of its children is not a "KeyValuePair" (the pairs
    // before it are kept).
    int Read(const zRecord& record, unsigned int index) override;
    // Writes the pairs into the first "KeyValuePairs" element (emptied first),
    // or into a new last child of the record when there is none or `append`.
    int Write(zRecord& record, bool append) override;

private:
    zKeyValueRecord(const zKeyValueRecord&) = delete;
    zKeyValueRecord& operator=(const zKeyValueRecord&) = delete;

    // The value of a key as its text, copied under the lock; false when absent.
    bool value_of(const char* key, zString& out) const;

    zMap<zString, zString, zStringCmp>* fMap;
    zCritical* fLock;
};
