#include "roBuffer2.h"

#include <cmath>

roBuffer2::roBuffer2() = default;

roBuffer2::~roBuffer2() = default;

int roBuffer2::QueryInterface(const char* name, void** out) {
    return Concrete_QueryInterface(name, out);
}

int roBuffer2::AddRef() {
    return Concrete_AddRef();
}

int roBuffer2::Release() {
    return Concrete_Release();
}

unsigned char* roBuffer2::GetStorage() {
    return m_storage.Data();
}

const unsigned char* roBuffer2::GetStorage() const {
    return m_storage.Data();
}

int roBuffer2::AllocateStorage(int size) {
    if (size < 0) return -22;
    return m_storage.ResizeTo(static_cast<unsigned>(size));
}

int roBuffer2::StorageSize() const {
    return static_cast<int>(m_storage.Size());
}

long long roBuffer2::DirtiedTime() const {
    return m_dirtiedTime;
}

void roBuffer2::SetDirtiedTime(long long time) {
    m_dirtiedTime = time;
}

void roBuffer2::SetPixelAspectCorrectedDimensions(int width, int height, float pixelAspect) {
    // The product in single precision, as plug-ins computed it.
    const float w = static_cast<float>(width) * pixelAspect;
    SetDisplayWidth(static_cast<int>(std::floor(w)));
    SetDisplayHeight(height);
}

void roBuffer2::SetDisplayWidth(int width) {
    SetInt32(kMoSqPixelWidth, width, 2);
}

void roBuffer2::SetDisplayHeight(int height) {
    SetInt32(kMoSqPixelHeight, height, 2);
}

int roBuffer2::GetDisplayWidth() const {
    return AsInt32(kMoSqPixelWidth, 0);
}

int roBuffer2::GetDisplayHeight() const {
    return AsInt32(kMoSqPixelHeight, 0);
}
