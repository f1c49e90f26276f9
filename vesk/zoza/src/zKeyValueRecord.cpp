#include "zKeyValueRecord.h"

#include "zColor.h"
#include "zCritical.h"
#include "zFloatPoint.h"
#include "zMap.h"
#include "zPoint.h"
#include "zRecord.h"
#include "zRect.h"
#include "zString.h"
#include "zTextScan.h"
#include "zVariable.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

const char* const zKeyValueRecord::kPairsTag = "KeyValuePairs";
const char* const zKeyValueRecord::kPairTag = "KeyValuePair";
const char* const zKeyValueRecord::kKeyName = "KeyName";
const char* const zKeyValueRecord::kKeyValue = "KeyValue";

namespace {

class Locked {
public:
    explicit Locked(zCritical* lock) : fLock(lock) { fLock->Begin(); }
    ~Locked() { fLock->End(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    zCritical* fLock;
};

// The XML form of records reads every attribute back with zRecord::SetAuto,
// which gives a text that looks like a number or a colour a type of its own:
// "0042" would come back as 42, "0.123456789" as a float of single precision.
// A key or value that would not come back as it was is stored with this mark
// in front; a text already beginning with the mark is marked again when what
// follows the mark would need it, so every text reads back unchanged.
constexpr char kTextMark = '\'';

bool reads_back_changed(const char* text) {
    // Only a digit, a sign, a separator or "#" in front can make SetAuto type it.
    if (text[0] == 0 || !std::strchr("0123456789-,.#", text[0])) return false;
    zVariable probe(0);
    probe.SetAuto(0, text);
    if (probe.Type() == zVariable::kText) return false;
    char buffer[64];
    return std::strcmp(probe.AsCString("", &buffer), text) != 0;
}

bool needs_mark(const char* text) {
    for (const char* p = text;; ++p) {
        if (reads_back_changed(p)) return true;
        if (*p != kTextMark) return false;
    }
}

// The text as the record form holds it.
zString stored_form(const zString& text) {
    if (!needs_mark(text.Str())) return text;
    zString marked;
    marked += kTextMark;
    marked += text;
    return marked;
}

// The text that a stored form stands for.
const char* read_form(const char* stored) {
    return stored[0] == kTextMark && needs_mark(stored + 1) ? stored + 1 : stored;
}

// Every depth below (and including) the record.
constexpr unsigned int kAnyDepth = 0xFFFFFFFF;

zRecord* FindPairsElement(const zRecord& record, unsigned int index) {
    // The search does not change the record; it is only not declared const.
    zRecord& searched = const_cast<zRecord&>(record);
    if (index == 0)
        return searched.FindChildByStrVariable(zRecord::kXMLTagID, zKeyValueRecord::kPairsTag, true,
                                               kAnyDepth, zRecord::kMatchWhole);
    zList<zRecord*> hits;
    searched.FindChildByStrVariable(hits, zRecord::kXMLTagID, zKeyValueRecord::kPairsTag, true, kAnyDepth,
                                    zRecord::kMatchWhole);
    return hits.Index(index);
}

// Two floats separated by a comma, as "%f,%f" reads them.
bool ScanFloatPair(const char* text, float& x, float& y) {
    char* end = nullptr;
    float first = std::strtof(text, &end);
    if (end == text || *end != ',') return false;
    const char* second = end + 1;
    float next = std::strtof(second, &end);
    if (end == second) return false;
    x = first;
    y = next;
    return true;
}

} // namespace

zKeyValueRecord::zKeyValueRecord()
    : fMap(new zMap<zString, zString, zStringCmp>), fLock(zCritical::Factory(1)) {}

zKeyValueRecord::~zKeyValueRecord() {
    delete fMap;
    delete fLock;
}

int zKeyValueRecord::Count() const {
    Locked locked(fLock);
    return fMap->Count();
}

bool zKeyValueRecord::HasKey(const char* key) const {
    if (!key) return false;
    Locked locked(fLock);
    return fMap->Find(zString(key)) != nullptr;
}

unsigned int zKeyValueRecord::GetStringLength(const char* key) const {
    if (!key) return 0;
    Locked locked(fLock);
    const auto* found = fMap->Find(zString(key));
    return found ? found->value.Length() : 0;
}

void zKeyValueRecord::MakeEmpty() {
    Locked locked(fLock);
    fMap->MakeEmpty();
}

bool zKeyValueRecord::value_of(const char* key, zString& out) const {
    if (!key) return false;
    Locked locked(fLock);
    const auto* found = fMap->Find(zString(key));
    if (!found) return false;
    out = found->value;
    return true;
}

void zKeyValueRecord::SetCString(const char* key, const char* value) {
    if (!key) return;
    zString text(value ? value : "");
    Locked locked(fLock);
    fMap->Set(zString(key), std::move(text));
}

void zKeyValueRecord::SetBool(const char* key, bool value) {
    SetCString(key, value ? "1" : "0");
}

void zKeyValueRecord::SetInt32(const char* key, int value) {
    zString text;
    SetCString(key, text.sprintf("%d", value));
}

void zKeyValueRecord::SetUInt32(const char* key, unsigned int value) {
    zString text;
    SetCString(key, text.sprintf("%u", value));
}

void zKeyValueRecord::SetDouble(const char* key, double value) {
    zString text;
    SetCString(key, text.sprintf("%.15lf", value));
}

void zKeyValueRecord::SetRect(const char* key, const zRect& value) {
    zString text;
    SetCString(key, text.sprintf("%d,%d,%d,%d", value.left, value.top, value.right, value.bottom));
}

void zKeyValueRecord::SetPoint(const char* key, const zPoint& value) {
    zString text;
    SetCString(key, text.sprintf("%d,%d", value.x, value.y));
}

void zKeyValueRecord::SetColor(const char* key, const zColor& value) {
    zString text;
    if (value.alpha == 255)
        text.sprintf("%hd,%hd,%hd", short(value.red), short(value.green), short(value.blue));
    else
        text.sprintf("%hd,%hd,%hd,%hd", short(value.red), short(value.green), short(value.blue),
                     short(value.alpha));
    SetCString(key, text);
}

void zKeyValueRecord::SetFloatPoint(const char* key, const zFloatPoint& value) {
    zString text;
    SetCString(key, text.sprintf("%f,%f", double(value.x), double(value.y)));
}

const char* zKeyValueRecord::AsCString(const char* key, zString& out, const char* def) const {
    if (value_of(key, out)) return out.Str();
    out = def ? def : "";
    return def;
}

bool zKeyValueRecord::AsBool(const char* key, bool def) const {
    zString text;
    if (!value_of(key, text)) return def;
    const char* p = text.Str();
    long long value;
    return zTextScan::Int(p, value) ? value != 0 : def;
}

int zKeyValueRecord::AsInt32(const char* key, int def) const {
    zString text;
    if (!value_of(key, text)) return def;
    return text.AsInt32();
}

unsigned int zKeyValueRecord::AsUInt32(const char* key, unsigned int def) const {
    zString text;
    if (!value_of(key, text)) return def;
    const char* p = text.Str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const char* digits = (*p == '-' || *p == '+') ? p + 1 : p;
    if (*digits < '0' || *digits > '9') return def;
    // As "%u" reads it: a minus sign wraps, a number too large saturates.
    errno = 0;
    unsigned long long value = std::strtoull(digits, nullptr, 10);
    if (errno == ERANGE || value > UINT_MAX) value = UINT_MAX;
    return *p == '-' ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
}

double zKeyValueRecord::AsDouble(const char* key, double def) const {
    zString text;
    if (!value_of(key, text) || text.Length() == 0) return def;
    return std::strtod(text.Str(), nullptr);
}

zRect zKeyValueRecord::AsRect(const char* key, const zRect& def) const {
    zString text;
    int v[4];
    if (!value_of(key, text) || zTextScan::IntList(text.Str(), v, 4) != 4) return def;
    return zRect(v[0], v[1], v[2], v[3]);
}

zPoint zKeyValueRecord::AsPoint(const char* key, const zPoint& def) const {
    zString text;
    int v[2];
    if (!value_of(key, text) || zTextScan::IntList(text.Str(), v, 2) != 2) return def;
    return zPoint(v[0], v[1]);
}

zColor zKeyValueRecord::AsColor(const char* key, const zColor& def) const {
    zString text;
    int v[4];
    if (!value_of(key, text)) return def;
    int count = zTextScan::IntList(text.Str(), v, 4);
    if (count < 3) return def;
    return zColor(static_cast<unsigned char>(v[0]), static_cast<unsigned char>(v[1]),
                  static_cast<unsigned char>(v[2]), count == 4 ? static_cast<unsigned char>(v[3]) : 255);
}

zFloatPoint zKeyValueRecord::AsFloatPoint(const char* key, const zFloatPoint& def) const {
    zString text;
    float x, y;
    if (!value_of(key, text) || !ScanFloatPair(text.Str(), x, y)) return def;
    return zFloatPoint(x, y);
}

void zKeyValueRecord::Copy(const zKeyValueRecord& src, zKeyValueRecord& dst) {
    if (&src == &dst) return;
    dst.MakeEmpty();
    for (const auto& entry : *src.fMap)
        dst.SetCString(entry.key.Str(), entry.value.Str());
}

void zKeyValueRecord::Print() const {
    Locked locked(fLock);
    for (const auto& entry : *fMap)
        (void)entry;
}

int zKeyValueRecord::Read(const zRecord& record, unsigned int index) {
    MakeEmpty();
    zRecord* element = FindPairsElement(record, index);
    if (!element) return -1;
    for (zRecord* pair : element->ChildList()) {
        const char* tag = pair->AsCString(zRecord::kXMLTagID, nullptr);
        if (!tag || std::strcmp(tag, kPairTag) != 0) return -1;
        char keyBuffer[64], valueBuffer[64];
        SetCString(read_form(pair->AsCString(kKeyName, "", &keyBuffer)),
                   read_form(pair->AsCString(kKeyValue, "", &valueBuffer)));
    }
    return 0;
}

int zKeyValueRecord::Write(zRecord& record, bool append) {
    Locked locked(fLock);
    zRecord* element = append ? nullptr : FindPairsElement(record, 0);
    if (element) {
        element->RemoveAndDeleteAllChildren();
    } else {
        element = new zRecord(kPairsTag);
        record.AddChild(element);
    }
    for (const auto& entry : *fMap) {
        zRecord* pair = new zRecord(kPairTag);
        pair->SetCString(kKeyName, stored_form(entry.key).Str(), 2);
        pair->SetCString(kKeyValue, stored_form(entry.value).Str(), 2);
        element->AddChild(pair);
    }
    return 0;
}
