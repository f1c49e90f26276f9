#include "roRendererFactory2.h"

roRendererFactory2::~roRendererFactory2() = default;

int roRendererFactory2::GetDescription(ro_factory_description&) {
    return 0;
}

bool roRendererFactory2::ShouldPluralizeGroupName() {
    return true;
}

int roRendererFactory2::OpenSource(const char*, const zRecord&, zRecord&) {
    return 0;
}

void roRendererFactory2::CloseSource(const char*) {}

int roRendererFactory2::CreateSourceConfigurationSettings(ro_source_description&, zRecord&) {
    return -28;
}

int roRendererFactory2::ChangeConfigurationSettings(const char*, const zRecord&, zRecord&) {
    return 0;
}

const char* roRendererFactory2::Http_DirectoryName() {
    return nullptr;
}

int roRendererFactory2::Http_ProcessRequest(zBuffer&, zString&, zRecord*, const char*) {
    return -1;
}

int roRendererFactory2::DocumentBasketLoaded() {
    return 0;
}
