// A program that adds the fan-out library's compressor to the catalogue (the main application
// does) finds the H.264 fan-out compressor through the main registration list.
#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "ComponentCatalogue.h"
#include "FreshProcess.h"
#include "KivcoreRegistration.h"
#include "Media/Filter/FanOut/CH264FanOutCompressor.h"
#include "RObject.h"

#include <gtest/gtest.h>

using namespace Orvelle::Kiv;

namespace {

using Compressors = CComponentInventory<CComponentFactory<CVideoCompressor>>;

// Linking the library adds nothing by itself: the catalogue holds what the program put there.
void NothingBeforeTheProgramAddsIt() {
    EXPECT_EQ(ComponentCatalogue::Find(ComponentKind::VideoCompressor, CH264FanOutCompressor::ComponentID),
              nullptr);
}

void MainListMakesTheFanOutCompressor() {
    AddHalvaneComponentDependancies(nullptr);
    RObject<CComponentFactory<CVideoCompressor>> factory(Compressors::GetFactoryByID(FourCharCode("h64f")));
    ASSERT_NE(factory.ObjectPointer(), nullptr);
    EXPECT_STREQ(factory->GetName()->GetChars(), "V624 Fanout");
    RObject<CVideoCompressor> made(factory->CreateInstance());
    EXPECT_NE(dynamic_cast<CH264FanOutCompressor*>(made.ObjectPointer()), nullptr);
}

} // namespace

TEST(FanOutCatalogue, TheMainListFindsTheFanOutCompressor) {
    EXPECT_IN_FRESH_PROCESS(NothingBeforeTheProgramAddsIt);
    ASSERT_TRUE(AddH264FanOutCompressorToCatalogue());
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::VideoCompressor, CH264FanOutCompressor::ComponentID),
              nullptr);
    EXPECT_IN_FRESH_PROCESS(MainListMakesTheFanOutCompressor);
}
