#include "roUtils.h"
#include "moMediaIDs.h"
#include "zTrace.h"
#include "roRenderPlug.h"
#include "roBuffer.h"

#include "moMediaRecord.h"
#include "zRecord.h"
#include "zTable.h"

#include <cmath>
#include <cstdlib>

namespace {

// The product of the factors when it is a size that fits 32 bits, else 0:
// a format from outside must never turn into a short allocation.
int checked_size(long long a, long long b, long long c) {
    if (a <= 0 || b <= 0 || c <= 0) return 0;
    const long long product = a * b;
    if (product > 0x7FFFFFFFLL) return 0;
    const long long total = product * c;
    return total > 0x7FFFFFFFLL ? 0 : static_cast<int>(total);
}

} // namespace

int roUtils::CalculateBufferSize(const moMediaRecord& format, int sampleCount) {
    const unsigned kind = static_cast<unsigned>(format.MediaType());
    if (kind == kMoVideo) {
        int rowBytes = format.BytesPerRow();
        if (rowBytes == 0) rowBytes = moColourSpace::BytesPerRow(format.Width(), format.ColourSpace(), false);
        return checked_size(sampleCount, rowBytes, format.Height());
    }
    if (kind == kMoAudio) return checked_size(sampleCount, format.BitsPerSample() / 8, format.Channels());
    return 0;
}

unsigned char* roUtils::AllocatePages(unsigned long size) {
    constexpr unsigned long kPage = 4096;
    void* p = nullptr;
    if (size == 0 || posix_memalign(&p, kPage, (size + kPage - 1) / kPage * kPage) != 0) return nullptr;
    return static_cast<unsigned char*>(p);
}

long long roUtils::ConvertRenderTimeToTheater(long long time, long long fromScale, long long toScale) {
    if (fromScale == 0) return 0;
    return static_cast<long long>(
        std::floor(static_cast<double>(time) * static_cast<double>(toScale) / static_cast<double>(fromScale) + 0.5));
}

bool roUtils::ValidatePlugs(const ro_render_plug* plugs, int count) {
    if (!plugs || count <= 0) return false;
    for (int i = 0; i < count; ++i) {
        const ro_render_plug& plug = plugs[i];
        if (!plug.buffer || !plug.format) return false;
        if (static_cast<unsigned>(plug.format->MediaType()) != kMoVideo) continue;
        if (plug.buffer->Width() < plug.format->Width() || plug.buffer->Height() < plug.format->Height()) return false;
        const int needed = CalculateBufferSize(*plug.format, 1);
        if (needed <= 0 || plug.buffer->AllocatedSize() < static_cast<unsigned>(needed)) return false;
    }
    return true;
}

bool roUtils::ValidateFormat(const moMediaRecord& format) {
    if (!format.ExistsID(kMoType)) return false;
    const unsigned type = static_cast<unsigned>(format.MediaType());
    if (type == kMoVideo) return format.Width() != 0 && format.Height() != 0 && format.ColourSpace() != 0;
    if (type == kMoAudio) return format.Channels() != 0 && format.BitsPerSample() != 0;
    zTrace::Default()->TraceNote("roUtils::ValidateFormat: a format of another kind (%08x)\n", type);
    return true;
}

long long roUtils::ConvertTheaterTimeToRender(long long time, long long theaterTimescale,
                                              long long rendererTimescale) {
    if (theaterTimescale == 0) return 0;
    return static_cast<long long>(
        std::floor(static_cast<double>(rendererTimescale) / static_cast<double>(theaterTimescale) *
                       static_cast<double>(time) +
                   0.5));
}

zRecord* roUtils::DuplicateForTable(const zRecord& source, zTable* table, bool keepIDs) {
    zRecord* copy = new zRecord;
    copy->Copy(source, false, false);
    const int id = source.RecordID();
    if (keepIDs && id != 0 && !(table && table->GetRecord(id))) copy->set_id(id);
    for (auto* e = source.ChildList().Head(); e; e = e->Next())
        copy->AddChild(DuplicateForTable(*e->Value(), table, keepIDs));
    return copy;
}
