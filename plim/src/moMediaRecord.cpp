#include "moMediaRecord.h"

mo_media_record_cache::mo_media_record_cache()
    : fWidth(kMoWidth), fHeight(kMoHeight), fType(kMoType), fColourSpace(kMoColourSpace),
      fBytesPerRow(kMoBytesPerRow), fBitsPerSample(kMoBitsPerSample), fChannels(kMoChannels),
      fSampleRate(kMoSampleRate) {}

void moMediaRecord::register_cached() {
    // The order is the order in which they are written out.
    zVariable* cached[] = {&fWidth,       &fHeight,        &fType,     &fColourSpace,
                           &fBytesPerRow, &fBitsPerSample, &fChannels, &fSampleRate};
    RegisterVariables(kLayoutKey, cached, 8);
}

moMediaRecord::moMediaRecord() {
    register_cached();
}

moMediaRecord::moMediaRecord(int kind) : moMediaRecord() {
    SetInt32(kMoType, kind);
}

moMediaRecord::moMediaRecord(const moMediaRecord& other) : moMediaRecord() {
    Copy(other, true, true);
}

moMediaRecord::moMediaRecord(const zRecord& other) : moMediaRecord() {
    Copy(other, true, true);
}

// The cached variables live in a base that outlasts the record part.
moMediaRecord::~moMediaRecord() = default;

moMediaRecord& moMediaRecord::operator=(const moMediaRecord& other) {
    if (this == &other) return *this;
    // A source below this record dies when Copy drops our children, so it is
    // read from a detached copy.
    for (const zRecord* p = other.Parent(); p; p = p->Parent()) {
        if (p == this) {
            const moMediaRecord detached(other);
            return *this = detached;
        }
    }
    Copy(other, true, true);
    // Copy lines the registered slots up already; this keeps the members
    // right whatever the source's slots went through.
    fWidth = other.fWidth;
    fHeight = other.fHeight;
    fType = other.fType;
    fColourSpace = other.fColourSpace;
    fBytesPerRow = other.fBytesPerRow;
    fBitsPerSample = other.fBitsPerSample;
    fChannels = other.fChannels;
    fSampleRate = other.fSampleRate;
    return *this;
}

int moMediaRecord::FindFirstByType(const zRecord& parent, int kind, moMediaRecord& out) {
    zRecord* found = nullptr;
    const int result = FindFirstByType(parent, kind, &found);
    if (result != 0) return result;
    if (found != static_cast<zRecord*>(&out)) {
        if (const auto* media = dynamic_cast<const moMediaRecord*>(found))
            out = *media;
        else
            out.Copy(*found, true, true);
    }
    return 0;
}

int moMediaRecord::FindFirstByType(const zRecord& parent, int kind, zRecord** out) {
    if (!out) return -22;
    for (auto* e = parent.ChildList().Head(); e; e = e->Next()) {
        zRecord* child = e->Value();
        if (child && child->AsInt32(kMoType, 0) == kind) {
            *out = child;
            return 0;
        }
    }
    *out = nullptr;
    return -1021;
}

void moMediaRecord::SetBytesPerRowBasedOnFormat() {
    SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(Width(), ColourSpace(), false));
}

void moMediaRecord::AlignChannelAndCanvasCoordinates(int& w1, int& h1, int& w2, int& h2, float& scale) const {
    int W = Width();
    int H = Height();
    if (W % 16 != 0 && H % 16 != 0) return;

    const float a = static_cast<float>(w2) / static_cast<float>(h2);
    float d = 1.0f;
    if (w1 > 0 && h1 > 0) d = (static_cast<float>(w1) / static_cast<float>(h1)) / a;
    if (W <= 0 && H <= 0) {
        W = w1;
        H = h1;
    }
    if (H <= 0 || W == 0) {
        scale = a;
        return;
    }
    w2 = W;
    h2 = H;
    scale = scale - (1.0f - d) * scale;
}
