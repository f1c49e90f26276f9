#pragma once

#include "zHeap.h"
#include "zList.h"
#include "zSmallBlocks.h"
#include "zVariable.h"

class zTable;

// A four-character code as a 32-bit id, first character in the high byte:
// z4CC("what") is the id written 'what' elsewhere.
constexpr unsigned int z4CC(const char (&code)[5]) {
    return (static_cast<unsigned int>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<unsigned int>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<unsigned int>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<unsigned int>(static_cast<unsigned char>(code[3]));
}

// The universal data record: an ordered set of typed variables keyed by
// 32-bit ids, and an ordered list of owned child records. Inside a table every
// variable change is recorded for undo (when the table keeps undo) and
// reported to the table's observers as an 'Rmod' message; outside a table a
// setter only stores. A record has no lock of its own: records of a table are
// read and changed under the table's reader/writer lock.
//
// "Has a variable" means a typed one: a registered variable whose value was
// cleared keeps its slot but counts as missing.
class zRecord {
public:
    enum z_match_method : int {
        kMatchWhole = 1,    // whole text equal, case-sensitive
        kMatchContains = 2, // the text contains the pattern
        kMatchExact = 3,    // as kMatchWhole
    };

    // AddChild's index that appends.
    static constexpr int kAppend = 0x7fffffff;
    // DoForEach orders: parents before their children, or after them.
    static constexpr unsigned int kPreOrder = z4CC("vvvv");
    static constexpr unsigned int kPostOrder = z4CC("^^^^");

    // Ids used by records themselves.
    static constexpr unsigned int kXMLTagID = z4CC("xTag");   // "_xml_tag"
    static constexpr unsigned int kWhatID = z4CC("what");     // "what"
    static constexpr unsigned int kTableIDVar = z4CC("tbid"); // "table_id"

    // Inline: readers make records by the thousand.
    zRecord() : fVars(8), fChildren(nullptr) {}
    // Sets 'xTag' to the tag.
    explicit zRecord(const char* tag);
    // Deep copy, record id included.
    zRecord(const zRecord& other);
    zRecord& operator=(const zRecord&) = delete;
    virtual ~zRecord();
    // Records and their variables come from small blocks: a tree of thousands
    // is built and freed without a heap call per object.
    ZSMALLBLOCKS_ALLOCATION

    // Forgets parent, table, pending message and suspend count without freeing.
    void Init();
    void set_id(int id) { fId = id; }
    int RecordID() const { return fId; }
    zRecord* Parent() const { return fParent; }
    zTable* Table() const { return fTable; }
    // Links kept by the table while records enter and leave it.
    void set_parent(zRecord* parent) { fParent = parent; }
    void set_table(zTable* table) { fTable = table; }
    int RegisteredCount() const { return fRegistered; }
    unsigned int LayoutKey() const { return fLayoutKey; }

    // Copies the source's variables (and, with the flag, deep copies of its
    // children; this record's children are always deleted first). Nothing is
    // reported or recorded for undo.
    virtual void Copy(const zRecord& source, bool withChildren, bool withID);

    // Setters. The notify mode: 0 report only a change of value, 1 always,
    // 2 never (anything else acts as 0). Undo recording happens whatever the
    // mode. Each answers whether the stored value changed. The by-name forms
    // register a name they have not seen.
    bool SetBool(unsigned int id, bool v, char notify = 0);
    bool SetBool(const char* name, bool v, char notify = 0);
    bool SetInt8(unsigned int id, char v, char notify = 0);
    bool SetInt8(const char* name, char v, char notify = 0);
    bool SetUInt8(unsigned int id, unsigned char v, char notify = 0);
    bool SetUInt8(const char* name, unsigned char v, char notify = 0);
    bool SetInt16(unsigned int id, short v, char notify = 0);
    bool SetInt16(const char* name, short v, char notify = 0);
    bool SetUInt16(unsigned int id, unsigned short v, char notify = 0);
    bool SetUInt16(const char* name, unsigned short v, char notify = 0);
    bool SetInt32(unsigned int id, int v, char notify = 0);
    bool SetInt32(const char* name, int v, char notify = 0);
    bool SetUInt32(unsigned int id, unsigned int v, char notify = 0);
    bool SetUInt32(const char* name, unsigned int v, char notify = 0);
    bool SetInt64(unsigned int id, long long v, char notify = 0);
    bool SetInt64(const char* name, long long v, char notify = 0);
    bool SetUInt64(unsigned int id, unsigned long long v, char notify = 0);
    bool SetUInt64(const char* name, unsigned long long v, char notify = 0);
    bool SetFloat(unsigned int id, float v, char notify = 0);
    bool SetFloat(const char* name, float v, char notify = 0);
    bool SetDouble(unsigned int id, double v, char notify = 0);
    bool SetDouble(const char* name, double v, char notify = 0);
    bool SetCString(unsigned int id, const char* text, char notify = 0);
    bool SetCString(const char* name, const char* text, char notify = 0);
    bool SetText(unsigned int id, const char* text, unsigned int length, char notify = 0);
    bool SetText(const char* name, const char* text, unsigned int length, char notify = 0);
    bool Set4CCCC(unsigned int id, unsigned int code, char notify = 0);
    bool Set4CCCC(const char* name, unsigned int code, char notify = 0);
    bool SetAuto(unsigned int id, const char* text, char notify = 0);
    bool SetAuto(const char* name, const char* text, char notify = 0);
    bool SetRect(unsigned int id, const zRect& v, char notify = 0);
    bool SetRect(const char* name, const zRect& v, char notify = 0);
    bool SetPoint(unsigned int id, const zPoint& v, char notify = 0);
    bool SetPoint(const char* name, const zPoint& v, char notify = 0);
    bool SetColor(unsigned int id, const zColor& v, char notify = 0);
    bool SetColor(const char* name, const zColor& v, char notify = 0);
    bool SetFloatPoint(unsigned int id, const zFloatPoint& v, char notify = 0);
    bool SetFloatPoint(const char* name, const zFloatPoint& v, char notify = 0);

    // Getters answer the default when the variable is missing, otherwise its
    // value converted. The by-name forms register a name they have not seen.
    bool AsBool(unsigned int id, bool def) const;
    bool AsBool(const char* name, bool def) const;
    char AsInt8(unsigned int id, char def) const;
    char AsInt8(const char* name, char def) const;
    unsigned char AsUInt8(unsigned int id, unsigned char def) const;
    unsigned char AsUInt8(const char* name, unsigned char def) const;
    short AsInt16(unsigned int id, short def) const;
    short AsInt16(const char* name, short def) const;
    unsigned short AsUInt16(unsigned int id, unsigned short def) const;
    unsigned short AsUInt16(const char* name, unsigned short def) const;
    int AsInt32(unsigned int id, int def) const;
    int AsInt32(const char* name, int def) const;
    unsigned int AsUInt32(unsigned int id, unsigned int def) const;
    unsigned int AsUInt32(const char* name, unsigned int def) const;
    unsigned int As4CCCC(unsigned int id, unsigned int def) const;
    unsigned int As4CCCC(const char* name, unsigned int def) const;
    long long AsInt64(unsigned int id, long long def) const;
    long long AsInt64(const char* name, long long def) const;
    unsigned long long AsUInt64(unsigned int id, unsigned long long def) const;
    unsigned long long AsUInt64(const char* name, unsigned long long def) const;
    float AsFloat(unsigned int id, float def) const;
    float AsFloat(const char* name, float def) const;
    double AsDouble(unsigned int id, double def) const;
    double AsDouble(const char* name, double def) const;
    zRect AsRect(unsigned int id, const zRect& def) const;
    zRect AsRect(const char* name, const zRect& def) const;
    zPoint AsPoint(unsigned int id, const zPoint& def) const;
    zPoint AsPoint(const char* name, const zPoint& def) const;
    zColor AsColor(unsigned int id, const zColor& def) const;
    zColor AsColor(const char* name, const zColor& def) const;
    zFloatPoint AsFloatPoint(unsigned int id, const zFloatPoint& def) const;
    zFloatPoint AsFloatPoint(const char* name, const zFloatPoint& def) const;
    // The default for a missing or untyped variable; a text variable's own
    // characters; any other type formatted into *buffer when given, else into
    // the variable's own cache (valid until the variable changes).
    const char* AsCString(unsigned int id, const char* def, char (*buffer)[64] = nullptr) const;
    const char* AsCString(const char* name, const char* def, char (*buffer)[64] = nullptr) const;

    // Variable access.
    zVariable* Find(unsigned int id) const;
    // The variable, or a new untyped one appended for the setter that follows.
    zVariable* FindOrAdd(unsigned int id);
    bool ExistsID(unsigned int id) const;
    bool ExistsName(const char* name) const;
    // With registered variables only the typed ones count (also for the
    // positions below).
    int VariableCount() const { return fRegistered == 0 ? static_cast<int>(fVars.Count()) : typed_count(); }
    // Id, type code and registered name of the n-th variable; 0, 0 and none
    // out of range.
    unsigned int VariableID(unsigned int n) const;
    int VariableType(unsigned int n) const;
    const char* VariableName(unsigned int n) const;
    int VariableTypeByID(unsigned int id) const;
    zVariable* registered_var_by_idx(unsigned int n) const {
        return fRegistered == 0 ? fVars.Index(n) : typed_at(n);
    }
    // 0 with the variable assigned to out, -1 when missing.
    int VariableGet(zVariable& out, unsigned int id) const;
    // Each out[i] becomes the variable of ids[i], or the fallback.
    void VariableGetList(const unsigned int* ids, const zVariable** out, int count,
                         zVariable* fallback) const;
    // Replace this record's variable with a copy (it moves to the end),
    // reported with mode 1. The record form answers -1 when the source lacks it.
    int VariablePutOne(const zRecord& source, unsigned int id);
    int VariablePutOne(const zVariable& variable);
    int VariablePut(const zRecord& source);
    // In place; nothing reported or recorded for undo.
    void VariableConvert(unsigned int id, zVariable::zVariableType type);
    // 0 when both lack it, -1 when only the other lacks it, 1 when only this
    // one lacks it, else zVariable::Compare of this one's with the other's.
    int VariableCompare(const zRecord& other, unsigned int id) const;
    // Gives the variable another id; no report, no undo. A variable that
    // already holds the new id is replaced by the moved one.
    void MoveVariable(unsigned int from, unsigned int to);
    unsigned int MoveVariable(const char* from, const char* to);
    // Removes (the last variable takes its slot) after the table recorded it
    // for undo; no message. A registered variable is cleared in place.
    void RemoveID(unsigned int id);
    void RemoveVariable(const char* name);
    void RemoveXMLTag();
    // Reports an existing variable with mode 1 without changing it; a missing
    // one becomes int32 0 when create is true.
    void TouchVariable(unsigned int id, bool create);
    void TouchVariable(const char* name, bool create);
    // Appends variables the record then owns, its array grown to fit them at
    // once; their ids must be new to the record. Nothing reported or recorded
    // for undo: for readers that build a record before anyone sees it.
    void AdoptVariables(zVariable* const* variables, int count) {
        if (variables && count > 0) fVars.AppendAll(variables, static_cast<uint32_t>(count));
    }
    // Appends the caller's variables (not copied, not owned) as registered.
    void RegisterVariables(unsigned int layoutKey, zVariable** variables, int count);
    // Deletes the own variables, clears the registered ones, deletes the
    // children; nothing reported or recorded for undo.
    void MakeEmpty();
    bool IsEmpty() const;
    void Print(int, int) const {}

    // Changes that bypass undo recording and reporting: the table uses them
    // to replay its history. Answers whether the record had the variable.
    bool remove_variable_quietly(unsigned int id);
    // Replaces (or adds) the variable of the copy's id with the copy.
    void replace_variable_quietly(const zVariable& copy);

    // Children.
    // Takes ownership; kAppend (or an index at or past the end) appends.
    // Answers the child's record id after it entered the table; 0 for null.
    int AddChild(zRecord* child, int index = kAppend) {
        // Inline for readers that append new leaves by the thousand: outside a
        // table, a child without parent or children of its own needs no check
        // and tells no one.
        if (index == kAppend && !fTable && child && child != this && !child->fParent &&
            !child->HasChildren()) {
            child->fParent = this;
            child->fTable = nullptr;
            fChildren.Append(child);
            ++fChildCount;
            return child->fId;
        }
        return add_child(child, index);
    }
    // The child leaves the table first; the caller owns it afterwards.
    zRecord* RemoveChild(unsigned int index);
    zRecord* RemoveChildPtr(zRecord* child);
    void RemoveAndDeleteAllChildren();
    zRecord* Child(unsigned int index) const;
    int ChildCount() const { return fChildCount; }
    bool HasChildren() const { return fChildCount > 0; }
    int FindIndexOfChild(zRecord* child) const;
    const zList<zRecord*>& ChildList() const { return fChildren; }
    // Depth 0 tests at most this record, 1 the direct children, and so on.
    zRecord* FindChildByStrVariable(unsigned int id, const char* pattern, bool includeSelf,
                                    unsigned int depth, z_match_method method);
    int FindChildByStrVariable(zList<zRecord*>& hits, unsigned int id, const char* pattern, bool includeSelf,
                               unsigned int depth, z_match_method method);
    zRecord* FindChildByInt32Variable(unsigned int id, int value, bool includeSelf, unsigned int depth);
    // kPreOrder or (any other value) post-order; false once a call said false.
    bool DoForEach(bool (*callback)(zRecord&, void*), void* context, unsigned int order);
    void SortByVariableID(unsigned int id);

    // Notifications.
    void SuspendNotifications() { ++fSuspend; }
    void ResumeNotifications();
    void SendNotification(unsigned int id, zRecord& payload);

protected:
    // Called before (before = true) and after every variable change, in a
    // table or not.
    virtual void variable_changing(unsigned int id, bool before, bool changed);

private:
    template <class Store> bool set_reported(unsigned int id, char notify, Store&& store);
    int add_child(zRecord* child, int index);
    zVariable* find_typed(unsigned int id) const;
    // VariableCount and registered_var_by_idx with registered variables.
    int typed_count() const;
    zVariable* typed_at(unsigned int n) const;
    // Removes the variable at a slot (the last one moves in): deleted, or
    // cleared in place when registered.
    void remove_at(unsigned int slot);
    void append_copy(const zVariable& v);
    void enter_subtree(zRecord* record);
    bool is_in_subtree(const zRecord* record) const;
    zRecord* find_str(unsigned int id, const char* pattern, bool includeSelf, unsigned int depth,
                      z_match_method method);
    void collect_str(zList<zRecord*>& hits, int& count, unsigned int id, const char* pattern,
                     unsigned int depth, z_match_method method);
    bool walk(bool (*callback)(zRecord&, void*), void* context, bool preOrder);

    zHeap<zVariable*> fVars;
    int fRegistered = 0;
    unsigned int fLayoutKey = 0;
    zRecord* fParent = nullptr;
    zList<zRecord*> fChildren;
    int fChildCount = 0;
    // Beside the count, so a record fills 112 bytes rather than 120.
    int fId = 0;
    zTable* fTable = nullptr;
    zRecord* fPending = nullptr;
    int fSuspend = 0;
};
