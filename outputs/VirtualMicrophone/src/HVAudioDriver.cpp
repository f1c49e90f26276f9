#include "HVAudioDriver.h"

#include "AudioCircularBuffer.h"
#include "foundation/fdString.h"
#include "vcfMediaRecords.h"
#include "vcfReceiver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
constexpr uint64_t kRingRequest = 2822400; // 16 s of the device format
constexpr uint32_t kZeroTimeStampPeriod = 1470;
constexpr int kRecordHead = 72;
constexpr int kShortestRecord = 88;

const char* const kDeviceName = "Halvane Virtual Microphone";
const char* const kDeviceMaker = "Orvelle Inc.";
const char* const kDeviceUID = "HVVirtualMicrophoneNO_UID";
const char* const kModelUID = "HVVirtualMicrophoneNO_ModelUID";
const char* const kPlugInMaker = "Apple Inc.";

constexpr uint32_t S(const char (&c)[5]) {
    return caFourCC(c);
}

// Every function of the table checks that it was handed this driver.
extern caAudioServerPlugInDriverInterface gInterface;
caAudioServerPlugInDriverInterface* gInterfacePtr = &gInterface;
caDriverRef const gDriverRef = &gInterfacePtr;

bool IsOurs(const void* driver) {
    return driver == static_cast<const void*>(gDriverRef);
}

caStreamFormat DeviceFormat(double rate) {
    caStreamFormat f{};
    f.sampleRate = rate;
    f.formatID = kcaFormatLinearPCM;
    f.formatFlags = kcaFormatFlagIsSignedInteger | kcaFormatFlagIsPacked;
    f.bytesPerPacket = 4;
    f.framesPerPacket = 1;
    f.bytesPerFrame = 4;
    f.channelsPerFrame = 2;
    f.bitsPerChannel = 16;
    return f;
}

float ScalarToDecibels(float s) {
    return s * s * 102.0f - 96.0f;
}
float DecibelsToScalar(float db) {
    return std::sqrt((db + 96.0f) / 102.0f);
}
float Clamp(float v, float lo, float hi) {
    return std::min(std::max(v, lo), hi);
}

class CallbackHelper;

// The driver's state. The state mutex guards everything but the zero time
// stamp, which the IO mutex guards (the receiver thread writes the ring while
// holding it); the ring's own lock is always taken last.
struct Driver {
    std::mutex state;
    std::mutex io;
    uint32_t references = 0;
    caHostRef host = nullptr;
    double nominalRate = kRate;
    uint64_t ioClients = 0;
    bool streamActive[2] = {true, true}; // input, output
    float volume[2] = {0.0f, 0.0f};
    bool mute[2] = {false, false};
    uint32_t dataSource[2] = {0, 0};
    int32_t audioFormat[4] = {0, 0, 0, 0}; // channels, rate, bits, bytes per second
    std::unique_ptr<AudioCircularBuffer> ring;
    std::unique_ptr<CallbackHelper> callback;
    std::unique_ptr<vcf::Receiver> receiver;
    double zeroSampleTime = 0;
    uint64_t zeroHostTime = caHostTimeNow();
};

Driver& TheDriver() {
    static Driver driver;
    return driver;
}

// What the receiver hands each audio record to: the record's time becomes the
// device's zero time stamp and its samples go into the ring.
class CallbackHelper : public vcf::IReceiverCallback, public vcf::IData {
public:
    explicit CallbackHelper(AudioCircularBuffer* ring) : fRing(ring) {}
    void OnReceive(vcf::IChannel& channel) override { channel.Receive(*this); }
    int Get(uint8_t*, int) override { return -1; }
    int Set(const uint8_t* bytes, int length) override {
        if (!bytes || length < kShortestRecord) return -1;
        const int64_t start = vcf::GetI64(bytes + 4);
        const int64_t position = vcf::GetI64(bytes + 20);
        const int64_t formatLength = static_cast<int32_t>(vcf::GetU32(bytes + 44));
        const int64_t sampleBytes = static_cast<int32_t>(vcf::GetU32(bytes + 60));
        // The record comes from another process: its lengths must stay inside it.
        if (formatLength < 0 || sampleBytes < 0 || kRecordHead + formatLength + sampleBytes > length) return -1;
        Driver& d = TheDriver();
        std::lock_guard<std::mutex> hold(d.io);
        d.zeroHostTime = static_cast<uint64_t>(start) * 100;
        d.zeroSampleTime = static_cast<double>(position);
        fRing->WriteData(bytes + kRecordHead + formatLength, static_cast<uint64_t>(sampleBytes));
        return length;
    }

private:
    AudioCircularBuffer* fRing;
};

struct Detached {
    Detached() = default;
    Detached(Detached&&) = default;
    Detached& operator=(Detached&&) = default;
    std::unique_ptr<vcf::Receiver> receiver;
    std::unique_ptr<CallbackHelper> callback;
    std::unique_ptr<AudioCircularBuffer> ring;
    // Stops the receiver's thread before the ring it writes goes.
    ~Detached() {
        if (receiver) receiver->Close();
        receiver.reset();
        callback.reset();
        ring.reset();
    }
};

Detached DetachReceiver(Driver& d) {
    Detached out;
    out.receiver = std::move(d.receiver);
    out.callback = std::move(d.callback);
    out.ring = std::move(d.ring);
    return out;
}

void RequestRateChange(caObjectID object) {
    Driver& d = TheDriver();
    caHostRef host = d.host;
    if (!host || !host->RequestDeviceConfigurationChange) return;
    (void)object;
    std::thread([host] {
        host->RequestDeviceConfigurationChange(host, kHVObjectDevice, static_cast<uint64_t>(kRate), nullptr);
    }).detach();
}

void Notify(caObjectID object, std::vector<uint32_t> selectors) {
    caHostRef host = TheDriver().host;
    if (!host || !host->PropertiesChanged || selectors.empty()) return;
    std::vector<caPropertyAddress> addresses;
    for (uint32_t s : selectors)
        addresses.push_back({s, kcaScopeGlobal, kcaElementMaster});
    host->PropertiesChanged(host, object, static_cast<uint32_t>(addresses.size()), addresses.data());
}

// ---- the object model ----

enum class Kind { None, PlugIn, Device, Stream, Volume, Mute, DataSource };

Kind KindOf(caObjectID object) {
    switch (object) {
    case kHVObjectPlugIn: return Kind::PlugIn;
    case kHVObjectDevice: return Kind::Device;
    case kHVObjectInputStream:
    case kHVObjectOutputStream: return Kind::Stream;
    case kHVObjectInputVolume:
    case kHVObjectOutputVolume: return Kind::Volume;
    case kHVObjectInputMute:
    case kHVObjectOutputMute: return Kind::Mute;
    case kHVObjectInputDataSource:
    case kHVObjectOutputDataSource: return Kind::DataSource;
    default: return Kind::None;
    }
}

// 0 for the input objects, 1 for the output objects.
int Direction(caObjectID object) {
    return object >= kHVObjectOutputStream ? 1 : 0;
}

bool Lists(Kind kind, uint32_t selector) {
    if (selector == S("bcls") || selector == S("clas") || selector == S("stdv")) return true;
    static const std::vector<uint32_t> plugIn = {S("ownd"), S("dev#"), S("lmak"), S("rsrc"), S("uidd")};
    static const std::vector<uint32_t> device = {
        S("lnam"), S("lmak"), S("uid "), S("muid"), S("tran"), S("akin"), S("clkd"), S("livn"),
        S("goin"), S("dflt"), S("sflt"), S("hidn"), S("ltnc"), S("saft"), S("ring"), S("nsrt"),
        S("nsr#"), S("dch2"), S("srnd"), S("stm#"), S("ownd"), S("ctrl")};
    static const std::vector<uint32_t> stream = {S("ownd"), S("sact"), S("sdir"), S("term"), S("schn"),
                                                 S("ltnc"), S("pft "), S("sfmt"), S("pfta"), S("sfma")};
    static const std::vector<uint32_t> volume = {S("ownd"), S("cscp"), S("celm"), S("lcsv"),
                                                 S("lcdv"), S("lcdr"), S("lcsd"), S("lcds")};
    static const std::vector<uint32_t> mute = {S("ownd"), S("cscp"), S("celm"), S("bcvl")};
    static const std::vector<uint32_t> source = {S("ownd"), S("cscp"), S("celm"), S("scai"), S("scci"), S("scin")};
    const std::vector<uint32_t>* list = nullptr;
    switch (kind) {
    case Kind::PlugIn: list = &plugIn; break;
    case Kind::Device: list = &device; break;
    case Kind::Stream: list = &stream; break;
    case Kind::Volume: list = &volume; break;
    case Kind::Mute: list = &mute; break;
    case Kind::DataSource: list = &source; break;
    case Kind::None: return false;
    }
    return std::find(list->begin(), list->end(), selector) != list->end();
}

// Whether the object has the property at this address.
bool Has(caObjectID object, const caPropertyAddress* a) {
    const Kind kind = KindOf(object);
    if (!a || !Lists(kind, a->selector) || a->element != kcaElementMaster) return false;
    const bool inOut = a->scope == kcaScopeInput || a->scope == kcaScopeOutput;
    if (kind == Kind::Device) {
        const uint32_t s = a->selector;
        if (s == S("dch2") || s == S("ltnc") || s == S("saft") || s == S("srnd")) return inOut;
        if (s == S("ownd") || s == S("stm#")) return inOut || a->scope == kcaScopeGlobal;
    }
    return a->scope == kcaScopeGlobal;
}

bool Settable(Kind kind, uint32_t s) {
    switch (kind) {
    case Kind::Stream: return s == S("sact") || s == S("pft ") || s == S("sfmt");
    case Kind::Volume: return s == S("lcsv") || s == S("lcdv");
    case Kind::Mute: return s == S("bcvl");
    case Kind::DataSource: return s == S("scci");
    default: return false;
    }
}

// A property's value: bytes, and for lists the size of one entry.
struct Value {
    std::vector<uint8_t> bytes;
    uint32_t entry = 0; // non-zero for lists
    bool text = false;  // holds one fdStringRef the caller will own
};

template <typename T>
Value Of(const T& v) {
    Value out;
    out.bytes.resize(sizeof v);
    std::memcpy(out.bytes.data(), &v, sizeof v);
    return out;
}
Value List(const std::vector<uint32_t>& ids) {
    Value out;
    out.entry = sizeof(uint32_t);
    out.bytes.resize(ids.size() * sizeof(uint32_t));
    if (!ids.empty()) std::memcpy(out.bytes.data(), ids.data(), out.bytes.size());
    return out;
}
Value Text() {
    Value out;
    out.bytes.resize(sizeof(fdStringRef));
    out.text = true;
    return out;
}

uint32_t ClassOf(Kind kind, bool base) {
    switch (kind) {
    case Kind::PlugIn: return base ? S("aobj") : S("aplg");
    case Kind::Device: return base ? S("aobj") : S("adev");
    case Kind::Stream: return base ? S("aobj") : S("astr");
    case Kind::Volume: return base ? S("levl") : S("vlme");
    case Kind::Mute: return base ? S("togl") : S("mute");
    case Kind::DataSource: return base ? S("slct") : S("dsrc");
    default: return 0;
    }
}

std::string Utf8(fdStringRef s) {
    if (!s) return {};
    const long length = fdStringGetLength(s);
    long used = 0;
    fdStringGetBytes(s, 0, length, fdEncodingUTF8, 0, nullptr, 0, &used);
    std::string out(static_cast<size_t>(used), '\0');
    fdStringGetBytes(s, 0, length, fdEncodingUTF8, 0, reinterpret_cast<unsigned char*>(out.data()), used, &used);
    return out;
}

// The value at an address (the caller checked Has). Texts are named in
// `text`; the answer's bytes get the new string reference when it is made.
// Answers 0 or an error of the interface.
int32_t ValueAt(caObjectID object, const caPropertyAddress& a, uint32_t qualifierSize, const void* qualifier,
                const void* input, uint32_t inputSize, Value& out, std::string& text) {
    Driver& d = TheDriver();
    const Kind kind = KindOf(object);
    const uint32_t s = a.selector;
    const int dir = Direction(object);
    if (s == S("bcls")) return out = Of(ClassOf(kind, true)), 0;
    if (s == S("clas")) return out = Of(ClassOf(kind, false)), 0;
    if (s == S("stdv")) return out = Of(uint32_t(kind == Kind::PlugIn ? 0 : kind == Kind::Device ? 1 : 2)), 0;
    switch (kind) {
    case Kind::PlugIn:
        if (s == S("ownd") || s == S("dev#")) return out = List({kHVObjectDevice}), 0;
        if (s == S("lmak")) return text = kPlugInMaker, out = Text(), 0;
        if (s == S("rsrc")) return text = "", out = Text(), 0;
        if (s == S("uidd")) {
            if (qualifierSize != sizeof(fdStringRef) || !qualifier) return kcaBadPropertySize;
            fdStringRef uid;
            std::memcpy(&uid, qualifier, sizeof uid);
            return out = Of(uint32_t(Utf8(uid) == kDeviceUID ? uint32_t(kHVObjectDevice) : 0u)), 0;
        }
        break;
    case Kind::Device:
        if (s == S("lnam")) return text = kDeviceName, out = Text(), 0;
        if (s == S("lmak")) return text = kDeviceMaker, out = Text(), 0;
        if (s == S("uid ")) return text = kDeviceUID, out = Text(), 0;
        if (s == S("muid")) return text = kModelUID, out = Text(), 0;
        if (s == S("tran")) return out = Of(S("virt")), 0;
        if (s == S("akin")) return out = List({kHVObjectDevice}), 0;
        if (s == S("clkd") || s == S("hidn") || s == S("ltnc") || s == S("saft")) return out = Of(uint32_t(0)), 0;
        if (s == S("livn") || s == S("dflt") || s == S("sflt")) return out = Of(uint32_t(1)), 0;
        if (s == S("goin")) return out = Of(uint32_t(d.ioClients > 0 ? 1 : 0)), 0;
        if (s == S("ring")) return out = Of(kZeroTimeStampPeriod), 0;
        if (s == S("nsrt")) return out = Of(d.nominalRate), 0;
        if (s == S("nsr#")) {
            out = Of(caValueRange{kRate, kRate});
            out.entry = sizeof(caValueRange);
            return 0;
        }
        if (s == S("dch2")) return out = List({1, 2}), out.entry = 0, 0;
        if (s == S("srnd")) {
            struct {
                uint32_t tag, bitmap, count;
                caChannelDescription d[2];
            } layout{0, 0, 2, {{1, 0, {0, 0, 0}}, {2, 0, {0, 0, 0}}}};
            static_assert(sizeof layout == 52, "a two-channel layout is 52 bytes");
            return out = Of(layout), 0;
        }
        if (s == S("stm#") || s == S("ownd"))
            return out = List(a.scope == kcaScopeOutput ? std::vector<uint32_t>{}
                                                         : std::vector<uint32_t>{kHVObjectInputStream}),
                   0;
        if (s == S("ctrl"))
            return out = List({kHVObjectInputVolume, kHVObjectInputMute, kHVObjectInputDataSource,
                               kHVObjectOutputVolume, kHVObjectOutputMute, kHVObjectOutputDataSource}),
                   0;
        break;
    case Kind::Stream:
        if (s == S("ownd")) return out = List({}), 0;
        if (s == S("sact")) return out = Of(uint32_t(d.streamActive[dir] ? 1 : 0)), 0;
        if (s == S("sdir")) return out = Of(uint32_t(dir == 0 ? 1 : 0)), 0;
        if (s == S("term")) return out = Of(dir == 0 ? S("micr") : S("spkr")), 0;
        if (s == S("schn")) return out = Of(uint32_t(1)), 0;
        if (s == S("ltnc")) return out = Of(uint32_t(0)), 0;
        if (s == S("pft ") || s == S("sfmt")) return out = Of(DeviceFormat(d.nominalRate)), 0;
        if (s == S("pfta") || s == S("sfma")) {
            out = Of(caRangedFormat{DeviceFormat(kRate), {kRate, kRate}});
            out.entry = sizeof(caRangedFormat);
            return 0;
        }
        break;
    case Kind::Volume: {
        const uint32_t scope = dir == 0 ? kcaScopeInput : kcaScopeOutput;
        if (s == S("ownd")) return out = List({}), 0;
        if (s == S("cscp")) return out = Of(scope), 0;
        if (s == S("celm")) return out = Of(uint32_t(0)), 0;
        if (s == S("lcsv")) return out = Of(d.volume[dir]), 0;
        if (s == S("lcdv")) return out = Of(ScalarToDecibels(d.volume[dir])), 0;
        if (s == S("lcdr")) return out = Of(caValueRange{-96.0, 6.0}), 0;
        if (s == S("lcsd") || s == S("lcds")) {
            if (!input || inputSize < sizeof(float)) return kcaBadPropertySize;
            float v;
            std::memcpy(&v, input, sizeof v);
            if (s == S("lcsd")) {
                v = Clamp(v, 0.0f, 1.0f);
                std::memcpy(const_cast<void*>(input), &v, sizeof v);
                return out = Of(ScalarToDecibels(v)), 0;
            }
            v = Clamp(v, -96.0f, 6.0f);
            std::memcpy(const_cast<void*>(input), &v, sizeof v);
            return out = Of(DecibelsToScalar(v)), 0;
        }
        break;
    }
    case Kind::Mute:
        if (s == S("ownd")) return out = List({}), 0;
        if (s == S("cscp")) return out = Of(dir == 0 ? kcaScopeInput : kcaScopeOutput), 0;
        if (s == S("celm")) return out = Of(uint32_t(0)), 0;
        if (s == S("bcvl")) return out = Of(uint32_t(d.mute[dir] ? 1 : 0)), 0;
        break;
    case Kind::DataSource:
        if (s == S("ownd")) return out = List({}), 0;
        if (s == S("cscp")) return out = Of(dir == 0 ? kcaScopeInput : kcaScopeOutput), 0;
        if (s == S("celm")) return out = Of(uint32_t(0)), 0;
        if (s == S("scai")) return out = List({0}), 0;
        if (s == S("scci")) return out = Of(d.dataSource[dir]), 0;
        if (s == S("scin")) {
            if (qualifierSize != sizeof(uint32_t) || !qualifier) return kcaBadPropertySize;
            uint32_t item;
            std::memcpy(&item, qualifier, sizeof item);
            if (item != 0) return kcaIllegalOperation;
            char name[64];
            std::snprintf(name, sizeof name, "Data Source Item %d", static_cast<int>(item));
            return text = name, out = Text(), 0;
        }
        break;
    case Kind::None: return kcaBadObject;
    }
    return kcaUnknownProperty;
}

// ---- the driver table ----

int32_t QueryInterface(void* driver, caUUID iid, void** out) {
    if (!IsOurs(driver)) return kcaBadObject;
    if (!out) return kcaIllegalOperation;
    if (!caUUIDEqual(iid, kcaIUnknownUUID) && !caUUIDEqual(iid, kcaAudioServerPlugInDriverInterfaceUUID))
        return kcaNoInterface;
    gInterface.AddRef(driver);
    *out = static_cast<void*>(gDriverRef);
    return 0;
}

uint32_t AddRef(void* driver) {
    if (!IsOurs(driver)) return 0;
    Driver& d = TheDriver();
    std::lock_guard<std::mutex> hold(d.state);
    if (d.references < std::numeric_limits<uint32_t>::max()) ++d.references;
    return d.references;
}

uint32_t Release(void* driver) {
    if (!IsOurs(driver)) return 0;
    Driver& d = TheDriver();
    std::lock_guard<std::mutex> hold(d.state);
    if (d.references > 0) --d.references;
    return d.references;
}

int32_t Initialize(caDriverRef driver, caHostRef host) {
    if (!IsOurs(driver)) return kcaBadObject;
    Driver& d = TheDriver();
    std::lock_guard<std::mutex> hold(d.state);
    d.host = host;
    return 0;
}

int32_t CreateDevice(caDriverRef driver, const void*, const void*, caObjectID*) {
    return IsOurs(driver) ? kcaUnsupportedOperation : kcaBadObject;
}

int32_t DestroyDevice(caDriverRef driver, caObjectID) {
    return IsOurs(driver) ? kcaUnsupportedOperation : kcaBadObject;
}

int32_t DeviceOnly(caDriverRef driver, caObjectID device) {
    return IsOurs(driver) && device == kHVObjectDevice ? 0 : kcaBadObject;
}

int32_t AddDeviceClient(caDriverRef driver, caObjectID device, const void*) {
    return DeviceOnly(driver, device);
}

int32_t RemoveDeviceClient(caDriverRef driver, caObjectID device, const void*) {
    return DeviceOnly(driver, device);
}

int32_t PerformDeviceConfigurationChange(caDriverRef driver, caObjectID device, uint64_t action, void*) {
    if (DeviceOnly(driver, device) != 0 || action != static_cast<uint64_t>(kRate)) return kcaBadObject;
    Driver& d = TheDriver();
    std::lock_guard<std::mutex> hold(d.state);
    d.nominalRate = kRate;
    return 0;
}

int32_t AbortDeviceConfigurationChange(caDriverRef driver, caObjectID device, uint64_t, void*) {
    return DeviceOnly(driver, device);
}

bool HasProperty(caDriverRef driver, caObjectID object, int32_t, const caPropertyAddress* address) {
    return IsOurs(driver) && Has(object, address);
}

int32_t IsPropertySettable(caDriverRef driver, caObjectID object, int32_t, const caPropertyAddress* address,
                           bool* settable) {
    if (!IsOurs(driver) || KindOf(object) == Kind::None) return kcaBadObject;
    if (!address || !settable) return kcaIllegalOperation;
    if (!Has(object, address)) return kcaUnknownProperty;
    *settable = Settable(KindOf(object), address->selector);
    return 0;
}

int32_t GetPropertyDataSize(caDriverRef driver, caObjectID object, int32_t, const caPropertyAddress* address,
                            uint32_t qualifierSize, const void* qualifier, uint32_t* outSize) {
    if (!IsOurs(driver) || KindOf(object) == Kind::None) return kcaBadObject;
    if (!address || !outSize) return kcaIllegalOperation;
    if (!Has(object, address)) return kcaUnknownProperty;
    Value value;
    std::string text;
    float probe = 0;
    Driver& d = TheDriver();
    std::lock_guard<std::mutex> hold(d.state);
    const int32_t result = ValueAt(object, *address, qualifierSize, qualifier, &probe, sizeof probe, value, text);
    if (result != 0) return result;
    *outSize = static_cast<uint32_t>(value.bytes.size());
    return 0;
}

int32_t GetPropertyData(caDriverRef driver, caObjectID object, int32_t, const caPropertyAddress* address,
                        uint32_t qualifierSize, const void* qualifier, uint32_t inSize, uint32_t* outSize,
                        void* data) {
    if (!IsOurs(driver) || KindOf(object) == Kind::None) return kcaBadObject;
    if (!address || !outSize || !data) return kcaIllegalOperation;
    if (!Has(object, address)) return kcaUnknownProperty;
    Value value;
    std::string text;
    {
        Driver& d = TheDriver();
        std::lock_guard<std::mutex> hold(d.state);
        const int32_t result = ValueAt(object, *address, qualifierSize, qualifier, data, inSize, value, text);
        if (result != 0) return result;
    }
    uint32_t size = static_cast<uint32_t>(value.bytes.size());
    if (value.entry) {
        size = std::min(size, inSize / value.entry * value.entry); // as many entries as fit
    } else if (inSize < size) {
        return kcaBadPropertySize;
    }
    if (value.text) {
        fdStringRef s = fdStringCreateWithUTF8(text.c_str());
        std::memcpy(data, &s, sizeof s);
    } else if (size) {
        std::memcpy(data, value.bytes.data(), size);
    }
    *outSize = size;
    return 0;
}

int32_t SetPropertyData(caDriverRef driver, caObjectID object, int32_t, const caPropertyAddress* address,
                        uint32_t, const void*, uint32_t inSize, const void* data) {
    if (!IsOurs(driver) || KindOf(object) == Kind::None) return kcaBadObject;
    if (!address || !data) return kcaIllegalOperation;
    const Kind kind = KindOf(object);
    const uint32_t s = address->selector;
    const int dir = Direction(object);
    Driver& d = TheDriver();
    std::vector<uint32_t> changed;
    bool requestRate = false;
    {
        std::lock_guard<std::mutex> hold(d.state);
        if (kind == Kind::Device && s == S("nsrt")) {
            if (inSize != sizeof(double)) return kcaBadPropertySize;
            double rate;
            std::memcpy(&rate, data, sizeof rate);
            if (rate != kRate) return kcaIllegalOperation;
            requestRate = rate != d.nominalRate;
        } else if (kind == Kind::Stream && (s == S("pft ") || s == S("sfmt"))) {
            if (inSize != sizeof(caStreamFormat)) return kcaBadPropertySize;
            caStreamFormat f;
            std::memcpy(&f, data, sizeof f);
            caStreamFormat want = DeviceFormat(f.sampleRate);
            want.reserved = f.reserved;
            if (std::memcmp(&f, &want, sizeof f) != 0) return kcaUnsupportedFormat;
            if (f.sampleRate != kRate) return kcaIllegalOperation;
            requestRate = f.sampleRate != d.nominalRate;
        } else if (kind == Kind::Stream && s == S("sact")) {
            if (inSize != sizeof(uint32_t)) return kcaBadPropertySize;
            uint32_t v;
            std::memcpy(&v, data, sizeof v);
            if (d.streamActive[dir] != (v != 0)) {
                d.streamActive[dir] = v != 0;
                changed = {s};
            }
        } else if (kind == Kind::Volume && (s == S("lcsv") || s == S("lcdv"))) {
            if (inSize != sizeof(float)) return kcaBadPropertySize;
            float v;
            std::memcpy(&v, data, sizeof v);
            const float scalar = s == S("lcsv") ? Clamp(v, 0.0f, 1.0f) : DecibelsToScalar(Clamp(v, -96.0f, 6.0f));
            if (d.volume[dir] != scalar) {
                d.volume[dir] = scalar;
                changed = {S("lcsv"), S("lcdv")};
            }
        } else if (kind == Kind::Mute && s == S("bcvl")) {
            if (inSize != sizeof(uint32_t)) return kcaBadPropertySize;
            uint32_t v;
            std::memcpy(&v, data, sizeof v);
            if (d.mute[dir] != (v != 0)) {
                d.mute[dir] = v != 0;
                changed = {s};
            }
        } else if (kind == Kind::DataSource && s == S("scci")) {
            if (inSize != sizeof(uint32_t)) return kcaBadPropertySize;
            uint32_t v;
            std::memcpy(&v, data, sizeof v);
            if (v != 0) return kcaIllegalOperation;
            if (d.dataSource[dir] != v) {
                d.dataSource[dir] = v;
                changed = {s};
            }
        } else {
            return kcaUnknownProperty;
        }
    }
    if (requestRate) RequestRateChange(object);
    Notify(object, changed);
    return 0;
}

int32_t StartIO(caDriverRef driver, caObjectID device, uint32_t) {
    if (DeviceOnly(driver, device) != 0) return kcaBadObject;
    Driver& d = TheDriver();
    std::unique_lock<std::mutex> hold(d.state);
    std::fill(std::begin(d.audioFormat), std::end(d.audioFormat), 0);
    vcf::MediaHeader header;
    if (vcf::ReadMediaHeader(header) != 0) return 0; // no writer: nothing to hear
    for (const vcf::MediaHeader::Type& type : header.Types()) {
        if (type.payload.size() != vcf::kAudioPayloadSize) continue;
        for (int i = 0; i < 4; ++i)
            d.audioFormat[i] = static_cast<int32_t>(vcf::GetU32(type.payload.data() + 4 * i));
    }
    if (d.audioFormat[3] <= 0) return 0;
    {
        Detached old = DetachReceiver(d); // closed and freed here
    }
    auto ring = std::make_unique<AudioCircularBuffer>(kRingRequest);
    ring->SetAllowOverwriting(false);
    auto callback = std::make_unique<CallbackHelper>(ring.get());
    try {
        auto channel = std::make_unique<vcf::SharedMemoryClient>(
            vcf::ChannelNames::Instance().Name(vcf::ChannelNames::kAudio),
            vcf::SharedMemoryClient::AudioChannelSize(static_cast<uint32_t>(d.audioFormat[3])));
        auto receiver = std::make_unique<vcf::Receiver>(std::move(channel), callback.get());
        receiver->Create();
        d.ring = std::move(ring);
        d.callback = std::move(callback);
        d.receiver = std::move(receiver);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Halvane Virtual Microphone: %s\n", e.what());
        return 0;
    }
    if (d.ioClients == std::numeric_limits<uint64_t>::max()) return kcaIllegalOperation;
    ++d.ioClients;
    return 0;
}

int32_t StopIO(caDriverRef driver, caObjectID device, uint32_t) {
    if (DeviceOnly(driver, device) != 0) return kcaBadObject;
    Driver& d = TheDriver();
    int32_t result = 0;
    Detached old;
    {
        std::lock_guard<std::mutex> hold(d.state);
        if (d.ioClients == 0)
            result = kcaIllegalOperation;
        else
            --d.ioClients;
        // Taken out under the lock, so that no IO cycle reads the ring while it goes.
        old = DetachReceiver(d);
    }
    return result; // `old` closes the receiver and frees the ring outside the lock
}

int32_t GetZeroTimeStamp(caDriverRef driver, caObjectID device, uint32_t, double* sampleTime,
                         uint64_t* hostTime, uint64_t* seed) {
    if (DeviceOnly(driver, device) != 0) return kcaBadObject;
    if (!sampleTime || !hostTime || !seed) return kcaIllegalOperation;
    Driver& d = TheDriver();
    std::lock_guard<std::mutex> hold(d.io);
    *sampleTime = d.zeroSampleTime;
    *hostTime = d.zeroHostTime;
    *seed = 1;
    return 0;
}

int32_t WillDoIOOperation(caDriverRef driver, caObjectID device, uint32_t, uint32_t operation, bool* willDo,
                          bool* inPlace) {
    if (DeviceOnly(driver, device) != 0) return kcaBadObject;
    if (willDo) *willDo = operation == kcaIOReadInput || operation == kcaIOWriteMix;
    if (inPlace) *inPlace = true;
    return 0;
}

int32_t BeginIOOperation(caDriverRef driver, caObjectID device, uint32_t, uint32_t, uint32_t,
                         const caIOCycleInfo*) {
    return DeviceOnly(driver, device);
}

int32_t EndIOOperation(caDriverRef driver, caObjectID device, uint32_t, uint32_t, uint32_t,
                       const caIOCycleInfo*) {
    return DeviceOnly(driver, device);
}

int32_t DoIOOperation(caDriverRef driver, caObjectID device, caObjectID stream, uint32_t, uint32_t operation,
                      uint32_t frames, const caIOCycleInfo*, void* mainBuffer, void*) {
    if (DeviceOnly(driver, device) != 0 ||
        (stream != kHVObjectInputStream && stream != kHVObjectOutputStream))
        return kcaBadObject;
    Driver& d = TheDriver();
    std::lock_guard<std::mutex> hold(d.state);
    if (operation == kcaIOReadInput && d.ring && mainBuffer)
        d.ring->ReadData(mainBuffer, static_cast<uint64_t>(frames) * 4);
    return 0;
}

caAudioServerPlugInDriverInterface gInterface = {
    nullptr,
    QueryInterface,
    AddRef,
    Release,
    Initialize,
    CreateDevice,
    DestroyDevice,
    AddDeviceClient,
    RemoveDeviceClient,
    PerformDeviceConfigurationChange,
    AbortDeviceConfigurationChange,
    HasProperty,
    IsPropertySettable,
    GetPropertyDataSize,
    GetPropertyData,
    SetPropertyData,
    StartIO,
    StopIO,
    GetZeroTimeStamp,
    WillDoIOOperation,
    BeginIOOperation,
    DoIOOperation,
    EndIOOperation,
};

} // namespace

void* HVAudio_Create(void*, const caUUID* requestedType) {
    if (!requestedType || !caUUIDEqual(*requestedType, kcaAudioServerPlugInTypeUUID)) return nullptr;
    return static_cast<void*>(gDriverRef);
}
