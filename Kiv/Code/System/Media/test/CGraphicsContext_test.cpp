#include "Media/CCoreVideoSurface.h"
#include "Media/CGraphicsContextExtension.h"
#include "Media/CGraphicsContext_CoreVideo.h"
#include "Media/CGraphicsSurfaceDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

RObject<CVideoProperties> Properties(const char (&format)[5], int width, int height) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(FourCharCode(format));
    properties->SetWidth(width);
    properties->SetHeight(height);
    return properties;
}

CGraphicsSurface* Create(CGraphicsContext* context, const CVideoProperties* properties, int& result) {
    CGraphicsSurface* surface = nullptr;
    result = context->CreateSurface(properties, surface);
    return surface;
}

TEST(CGraphicsContext_CoreVideo, FormatsMapToPixelBufferFormats) {
    RObject<CGraphicsContext_CoreVideo> context(new CGraphicsContext_CoreVideo());
    EXPECT_TRUE(context->IsType(FourCharCode("cvc ")));
    const struct {
        const char* name;
        uint32_t format;
        int width;
        uint32_t pixelFormat;
        int stride;
    } cases[] = {{"UYVY", FourCharCode("UYVY"), 64, FourCharCode("2vuy"), 128},
                 {"BGRA", FourCharCode("BGRA"), 32, FourCharCode("BGRA"), 128},
                 {"RGBA", FourCharCode("RGBA"), 32, FourCharCode("RGBA"), 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CVideoProperties> properties(new CVideoProperties());
        properties->SetFormat(c.format);
        properties->SetWidth(c.width);
        properties->SetHeight(4);
        int result = 0;
        RObject<CGraphicsSurface> surface(Create(context, properties, result));
        ASSERT_EQ(RESULT_OK, result);
        auto* video = dynamic_cast<CCoreVideoSurface*>(surface.ObjectPointer());
        ASSERT_NE(nullptr, video);
        EXPECT_TRUE(video->IsType(FourCharCode("cvs ")));
        EXPECT_EQ(c.pixelFormat, video->GetPixelFormat());
        EXPECT_EQ(4, video->GetHeight());
        ASSERT_EQ(RESULT_OK, surface->Lock());
        EXPECT_EQ(c.stride, surface->GetStride());
        EXPECT_EQ(c.stride * 4, surface->GetLength());
        surface->Unlock();
    }
}

TEST(CGraphicsContext_CoreVideo, RefusalsCreateNothing) {
    RObject<CGraphicsContext_CoreVideo> context(new CGraphicsContext_CoreVideo());
    int result = 0;
    CGraphicsSurface* surface = Create(context, nullptr, result);
    EXPECT_EQ(RESULT_ARGUMENT_NULL, result);
    EXPECT_EQ(nullptr, surface);
    surface = Create(context, Properties("ARGB", 16, 16), result);
    EXPECT_EQ(RESULT_NOT_SUPPORTED, result);
    EXPECT_EQ(nullptr, surface);
    surface = Create(context, Properties("2vuy", 16, 16), result);
    EXPECT_EQ(RESULT_NOT_SUPPORTED, result);
    // A raster the pixel buffers cannot hold.
    surface = Create(context, Properties("BGRA", 0, 16), result);
    EXPECT_EQ(RESULT_ERROR, result);
    EXPECT_EQ(nullptr, surface);
}

TEST(CGraphicsContext, PooledSurfacesComeBackAndAreHandedOutAgain) {
    RObject<CGraphicsContext_CoreVideo> context(new CGraphicsContext_CoreVideo());
    RObject<CVideoProperties> properties(Properties("BGRA", 16, 8));
    CGraphicsSurface* none = nullptr;
    EXPECT_EQ(RESULT_ERROR, context->GetPooledSurface(properties, none)); // no pool

    RObject<CGraphicsSurfacePool> pool(new CGraphicsSurfacePool());
    EXPECT_EQ(pool.ObjectPointer(), context->SetSurfacePool(pool));
    EXPECT_EQ(2, pool->GetReferenceCount());
    EXPECT_EQ(RESULT_ERROR, context->GetPooledSurface(properties, none)); // nothing idle
    EXPECT_EQ(nullptr, none);

    int result = 0;
    CGraphicsSurface* first = Create(context, properties, result);
    ASSERT_EQ(RESULT_OK, result);
    first->Release(); // back to the pool, not destroyed
    EXPECT_EQ(1, pool->GetAvailable());

    // One idle surface: the first request gets it, the second a new one.
    RObject<CGraphicsSurface> again(Create(context, properties, result));
    EXPECT_EQ(first, again.ObjectPointer());
    RObject<CGraphicsSurface> fresh(Create(context, properties, result));
    EXPECT_NE(first, fresh.ObjectPointer());
    EXPECT_EQ(0, pool->GetAvailable());
    again = nullptr;
    fresh = nullptr;
    EXPECT_EQ(2, pool->GetAvailable());

    // The context lets go of its pool when it ends; the pool outlives it for its owner.
    context = nullptr;
    EXPECT_EQ(1, pool->GetReferenceCount());
}

// A pool of someone else's making, whose Get would wait when nothing rests.
class CWaitingPool : public CPool<CGraphicsSurface> {
public:
    CGraphicsSurface* New() override { return nullptr; }
};

TEST(CGraphicsContext, AnyPoolIsAskedWithoutWaiting) {
    RObject<CGraphicsContext_CoreVideo> context(new CGraphicsContext_CoreVideo());
    RObject<CWaitingPool> pool(new CWaitingPool());
    context->SetSurfacePool(pool);
    RObject<CVideoProperties> properties(Properties("RGBA", 4, 4));
    CGraphicsSurface* none = nullptr;
    EXPECT_EQ(RESULT_ERROR, context->GetPooledSurface(properties, none));
    int result = 0;
    CGraphicsSurface* made = Create(context, properties, result);
    ASSERT_EQ(RESULT_OK, result);
    made->Release();
    ASSERT_EQ(1, pool->GetAvailable());
    CGraphicsSurface* pooled = nullptr;
    ASSERT_EQ(RESULT_OK, context->GetPooledSurface(properties, pooled));
    EXPECT_EQ(made, pooled);
    EXPECT_EQ(RESULT_ERROR, context->GetPooledSurface(properties, none));
    pooled->Release();
}

TEST(CGraphicsContext, ASurfaceForOtherFramesLeavesThePool) {
    RObject<CGraphicsContext_CoreVideo> context(new CGraphicsContext_CoreVideo());
    RObject<CGraphicsSurfacePool> pool(new CGraphicsSurfacePool());
    context->SetSurfacePool(pool);
    int result = 0;
    CGraphicsSurface* small = Create(context, Properties("BGRA", 16, 8), result);
    small->Release();
    ASSERT_EQ(1, pool->GetAvailable());

    // Larger frames must not be written into the small surface.
    RObject<CGraphicsSurface> large(Create(context, Properties("BGRA", 64, 32), result));
    ASSERT_EQ(RESULT_OK, result);
    EXPECT_EQ(64, static_cast<CCoreVideoSurface*>(large.ObjectPointer())->GetWidth());
    EXPECT_EQ(0, pool->GetAvailable());
    large = nullptr;
    EXPECT_EQ(1, pool->GetAvailable());
    // And the pooled one is handed out for frames like it.
    RObject<CGraphicsSurface> same(Create(context, Properties("BGRA", 64, 32), result));
    EXPECT_EQ(0, pool->GetAvailable());
}

TEST(CGraphicsSurfaceDataReference, PixelsAreReachableWhileTheReferenceIsLocked) {
    RObject<CGraphicsContext_CoreVideo> context(new CGraphicsContext_CoreVideo());
    int result = 0;
    RObject<CGraphicsSurface> surface(Create(context, Properties("UYVY", 8, 2), result));
    RObject<CGraphicsSurfaceDataReference> reference(new CGraphicsSurfaceDataReference(surface));
    EXPECT_TRUE(reference->IsType(FourCharCode("gsdr")));
    EXPECT_TRUE(reference->IsType(FourCharCode("pdr ")));
    EXPECT_TRUE(reference->IsType(FourCharCode("mdr ")));
    EXPECT_FALSE(reference->IsType(FourCharCode("pbdr")));
    EXPECT_EQ(nullptr, reference->GetData());
    EXPECT_EQ(RESULT_NOT_SUPPORTED, reference->SetLength(0));

    // A sample carries the surface like any payload.
    RObject<CVideoSample> sample(new CVideoSample(0, 1001, 0));
    sample->SetDataReference(reference);
    {
        RObject<CLockedDataReference> view(sample->GetLockedDataReference());
        ASSERT_NE(nullptr, view->GetData());
        EXPECT_EQ(surface->GetData(), view->GetData());
        EXPECT_EQ(64, view->GetStride());
        EXPECT_EQ(128, view->GetLength());
        std::memset(view->GetData(), 0x80, 128);
    }
    EXPECT_EQ(nullptr, reference->GetData());
    EXPECT_EQ(nullptr, surface->GetData());

    RObject<CGraphicsSurface> held(reference->GetSurface());
    EXPECT_EQ(surface, held);
    EXPECT_EQ(3, surface->GetReferenceCount());
}

TEST(CGraphicsSurfaceDataReference, WithoutASurfaceTheLockFailsButBalances) {
    RObject<CGraphicsSurfaceDataReference> reference(new CGraphicsSurfaceDataReference(nullptr));
    EXPECT_EQ(RESULT_NULL_POINTER, reference->Lock());
    EXPECT_TRUE(reference->IsLocked());
    EXPECT_EQ(nullptr, reference->GetData());
    EXPECT_EQ(0, reference->GetLength());
    EXPECT_EQ(0, reference->GetStride());
    reference->Unlock();
    EXPECT_FALSE(reference->IsLocked());

    RObject<CCoreVideoSurface> empty(new CCoreVideoSurface(nullptr));
    EXPECT_EQ(RESULT_NULL_POINTER, empty->Lock());
    EXPECT_EQ(nullptr, empty->GetPixelBuffer());
    empty->Unlock();
}

TEST(CGraphicsContextExtension, CarriesTheContextDownstream) {
    RObject<CGraphicsContext_CoreVideo> context(new CGraphicsContext_CoreVideo());
    RObject<CVideoProperties> output(Properties("BGRA", 16, 16));
    {
        RObject<CGraphicsContextExtension> extension(new CGraphicsContextExtension(context));
        EXPECT_TRUE(extension->IsType(FourCharCode("gce ")));
        ASSERT_EQ(RESULT_OK, output->AddExtension(extension));
    }
    RObject<CVideoProperties> input(new CVideoProperties(output));
    RObject<CGraphicsContextExtension> found(input->GetExtension<CGraphicsContextExtension>());
    ASSERT_NE(nullptr, found.ObjectPointer());
    RObject<CGraphicsContext> carried(found->GetContext());
    EXPECT_EQ(context.ObjectPointer(), carried.ObjectPointer());
    RObject<CGraphicsContextExtension> other(new CGraphicsContextExtension(FourCharCode("gcx "), context));
    EXPECT_TRUE(other->IsType(FourCharCode("gcx ")));
}

TEST(CGraphicsContext, DecoderAndReleasingThreadsShareThePool) {
    RObject<CGraphicsContext_CoreVideo> context(new CGraphicsContext_CoreVideo());
    RObject<CGraphicsSurfacePool> pool(new CGraphicsSurfacePool());
    context->SetSurfacePool(pool);
    RObject<CVideoProperties> properties(Properties("BGRA", 8, 8));
    std::atomic<int> failures{0};
    std::atomic<int> overwritten{0};
    // One thread makes frames and passes them on; another checks and releases
    // them. A surface handed out while still in use would show a later frame.
    std::vector<CGraphicsSurface*> handed(400, nullptr);
    std::atomic<int> produced{0};
    std::thread releaser([&] {
        int next = 0;
        while (next < 400) {
            if (next < produced.load()) {
                CGraphicsSurface* surface = handed[next];
                surface->Lock();
                if (surface->GetData()[0] != static_cast<unsigned char>(next)) ++overwritten;
                surface->Unlock();
                surface->Release();
                ++next;
            } else {
                std::this_thread::yield();
            }
        }
    });
    for (int i = 0; i < 400; ++i) {
        CGraphicsSurface* surface = nullptr;
        if (context->CreateSurface(properties, surface) != RESULT_OK) ++failures;
        if (surface->Lock() != RESULT_OK) ++failures;
        std::memset(surface->GetData(), i, static_cast<size_t>(surface->GetLength()));
        surface->Unlock();
        handed[i] = surface;
        produced = i + 1;
    }
    releaser.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0, overwritten.load());
    // Every surface ever made is back in the pool, each once.
    std::set<CGraphicsSurface*> distinct(handed.begin(), handed.end());
    EXPECT_EQ(static_cast<int>(distinct.size()), pool->GetAvailable());
}

} // namespace
