#include "Media/Filter/VideoDecompressors/CPassThroughDecompressor.h"

#include "CComponentFactory.h"
#include "CComponentInventory.h"

namespace Orvelle::Kiv {

bool CPassThroughDecompressor::addedToInventory = false;

int CPassThroughDecompressor::Decompress(CVideoSample* input, CVideoSample*& output) {
    ReleaseReference(output);
    output = AddReference(input);
    return output != nullptr ? 0 : 1;
}

namespace {

// Registered while the library loads, so it is the first video decompressor
// of every process, ahead of anything a program registers.
const bool passThroughRegistered = [] {
    using Inventory = CComponentInventory<CComponentFactory<CVideoDecompressor>>;
    const int result =
        Inventory::AddComponent<CPassThroughDecompressor>(CPassThroughDecompressor::ComponentName);
    CPassThroughDecompressor::addedToInventory = result >= 0;
    return CPassThroughDecompressor::addedToInventory;
}();

} // namespace

} // namespace Orvelle::Kiv
