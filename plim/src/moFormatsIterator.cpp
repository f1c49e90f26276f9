#include "moFormatsIterator.h"

#include "jigIterator.h"
#include "moXIMovieFile.h"

moFormatsIterator::moFormatsIterator(jigIterator* plugins) : fPlugins(plugins) {}

moFormatsIterator::~moFormatsIterator() {
    delete fPlugins;
}

int moFormatsIterator::Init() {
    return fPlugins ? fPlugins->Init() : -1;
}

bool moFormatsIterator::Done() const {
    return fPlugins ? fPlugins->Done() : true;
}

void moFormatsIterator::Next() {
    if (fPlugins) fPlugins->Next();
}

void moFormatsIterator::Current(mo_format& out) {
    if (!fPlugins) return;
    void* found = nullptr;
    if (fPlugins->GetInterface(&found) != 0 || !found) return;
    moXIMovieFile* file = static_cast<moXIMovieFile*>(found);
    out.format_id = file->FormatID();
    out.format_name = file->FormatName();
    out.can_create = file->SupportsCreateMovie();
    file->Release();
}

void moFormatsIterator::Delete(moFormatsIterator* iterator) {
    delete iterator;
}
