#include "jigIterator.h"

#include "jigManager.h"
#include "jigPlugin.h"

jigIterator::jigIterator(jigManager& manager, const char* interfaceName)
    : fName(interfaceName), fIterator(new zListIterator<jigPlugin*>(manager.fRuvurer)) {}

jigIterator::~jigIterator() {
    delete fIterator;
}

int jigIterator::Init() {
    fIterator->Reset();
    fIterator->Next();
    find_match();
    return Done() ? -1 : 0;
}

void jigIterator::Next() {
    fIterator->Next();
    find_match();
}

void jigIterator::find_match() {
    while (fIterator->Current() && fIterator->Current()->Value()->QueryInterface(fName.Str(), nullptr) != 0)
        fIterator->Next();
}

bool jigIterator::Done() const {
    return fIterator->Current() == nullptr;
}

jigPlugin* jigIterator::Plugin() const {
    zListEntry<jigPlugin*>* entry = fIterator->Current();
    return entry ? entry->Value() : nullptr;
}

int jigIterator::GetInterface(void** out) {
    jigPlugin* plugin = Plugin();
    if (!plugin) {
        if (out) *out = nullptr;
        return -1;
    }
    return plugin->QueryInterface(fName.Str(), out);
}
