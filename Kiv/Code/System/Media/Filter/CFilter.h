#pragma once

#include "CFixedLengthByteArray.h"
#include "CHashTable.h"
#include "CObject.h"
#include "CPool.h"
#include "CValue.h"
#include "CValueList.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CGraphicsContext.h"
#include "Media/CGraphicsContextExtension.h"
#include "Media/CMediaSample.h"
#include "Media/CPropertyBag.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <new>
#include <utility>

namespace Orvelle::Kiv {

// Filter results outside the library's result table.
inline constexpr int RESULT_FILTER_DRAINING = -19811;
inline constexpr int RESULT_FILTER_NO_INPUT_PROPERTIES = -19812;
inline constexpr int RESULT_FILTER_NO_OUTPUT_FORMAT = -19813;

class CFilterBase;

// Calls the handle-level callback with one sample; filled only by the value handles.
using FilterCallbackAdapter = int (*)(CFilterBase* filter, CMediaSample* sample, void* callback,
                                      void* userData);

// Asks the handle-level callback for an input sample through the component's sample slot;
// filled only by the value handles.
using FilterInputAdapter = int (*)(CMediaSample*& slot, int value, void* callback, void* userData);

// One callback slot: adapter, handle-level callback and the caller's user data. Each slot
// holds an adapter of its own shape, so a component calls it as what it is.
template <typename Adapter> struct CFilterCallbackSlot {
    Adapter adapter = nullptr;
    void* callback = nullptr;
    void* userData = nullptr;

    bool IsSet() const { return adapter != nullptr; }
};
using CFilterCallback = CFilterCallbackSlot<FilterCallbackAdapter>;
using CFilterInputCallback = CFilterCallbackSlot<FilterInputAdapter>;

// Makes a counted object, turning an allocation failure into null.
template <typename T, typename... Args> T* NewFilterObject(Args&&... args) {
    try {
        return new T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A pool of byte arrays that all have the same length.
class CFixedLengthByteArrayPool : public CPool<CFixedLengthByteArray> {
public:
    explicit CFixedLengthByteArrayPool(int length) : length(length) {}
    CFixedLengthByteArray* New() override { return NewFilterObject<CFixedLengthByteArray>(length); }
    int GetArrayLength() const { return length; }

private:
    int length;
};

// The root of every codec and converter: a counted object with a monitor and
// a property bag for its settings.
class CFilterBase : public CObject, public IProperties {
public:
    explicit CFilterBase(uint32_t type = 0, Finaliser finaliser = nullptr) : CObject(type, finaliser) {}
    ~CFilterBase() override { ReleaseReference(graphicsContext); }

    virtual int Begin() = 0;
    virtual int End() = 0;
    virtual bool ChangesTemporalOrder() const { return false; }
    virtual unsigned int GetOutputFormat() const = 0;
    virtual unsigned int GetInputFormat() const = 0;
    virtual int SetOutputFormat(unsigned int format) = 0;
    // New lists owned by the caller.
    virtual CValueList<unsigned int>* GetInputFormats() const = 0;
    virtual CValueList<unsigned int>* GetOutputFormats() const = 0;
    virtual void Flush() = 0;

    // Holds the context (a reference added); null clears it.
    void SetGraphicsContext(CGraphicsContext* context) {
        CGraphicsContext* previous = graphicsContext;
        graphicsContext = AddReference(context);
        ReleaseReference(previous);
    }
    // With a reference for the caller, or null.
    CGraphicsContext* GetGraphicsContext() const { return AddReference(graphicsContext); }

    void SetOutputCallback(FilterCallbackAdapter adapter, void* callback, void* userData) {
        outputCallback = {adapter, callback, userData};
    }
    void SetInputCallback(FilterInputAdapter adapter, void* callback, void* userData) {
        inputCallback = {adapter, callback, userData};
    }
    const CFilterCallback& GetOutputCallback() const { return outputCallback; }
    const CFilterInputCallback& GetInputCallback() const { return inputCallback; }

    CFilterBase(const CFilterBase&) = delete;
    CFilterBase& operator=(const CFilterBase&) = delete;

protected:
    CGraphicsContext* graphicsContext = nullptr;
    CFilterCallback outputCallback;
    CFilterInputCallback inputCallback;
};

// The sample class and properties class of one side of a filter.
template <typename Sample, typename Properties> struct CFilterContext {
    using SampleType = Sample;
    using PropertiesType = Properties;
};

// Lifecycle, format negotiation and default hooks of every filter.
template <typename InputContext, typename OutputContext> class CFilter : public CFilterBase {
public:
    using S = typename InputContext::SampleType;
    using P = typename InputContext::PropertiesType;
    using OutS = typename OutputContext::SampleType;
    using OutP = typename OutputContext::PropertiesType;
    using PoolTable = CHashTable<CValue<int>, CFixedLengthByteArrayPool>;

    explicit CFilter(uint32_t type = 0, Finaliser finaliser = nullptr) : CFilterBase(type, finaliser) {}
    ~CFilter() override {
        ReleaseReference(inputProperties);
        inputProperties = nullptr;
        ReleaseReference(outputProperties);
        outputProperties = nullptr;
        ReleaseReference(pools);
        pools = nullptr;
        // The base releases the graphics context last.
    }

    int Begin() override {
        End();
        if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
        CValueList<unsigned int>* formats = GetOutputFormats();
        int result = RESULT_OK;
        if (outputProperties == nullptr) {
            unsigned int first = 0;
            if (formats == nullptr || formats->GetCount() == 0 || formats->GetValue(0, first) < 0) {
                ReleaseReference(formats);
                return RESULT_FILTER_NO_OUTPUT_FORMAT;
            }
            result = SetOutputFormat(first);
            if (result < 0) {
                ReleaseReference(formats);
                return result;
            }
            if (outputProperties == nullptr) {
                ReleaseReference(formats);
                return RESULT_FILTER_NO_OUTPUT_FORMAT;
            }
        }
        ReleaseReference(formats);
        result = CoreBegin();
        return result > 0 ? RESULT_OK : result;
    }

    int End() override {
        Flush();
        const int result = CoreEnd();
        return result < 0 ? result : RESULT_OK;
    }

    unsigned int GetOutputFormat() const override {
        return outputProperties != nullptr ? outputProperties->GetFormat() : 0;
    }
    unsigned int GetInputFormat() const override {
        return inputProperties != nullptr ? inputProperties->GetFormat() : 0;
    }

    int SetOutputFormat(unsigned int format) override {
        if (!ValidateOutputFormat(format)) return RESULT_FORMAT_ERROR;
        OutP* created = nullptr;
        const int result = CreateOutputProperties(format, created);
        if (result < 0) {
            ReleaseReference(created);
            return result;
        }
        ReleaseReference(outputProperties);
        outputProperties = created;
        return RESULT_OK;
    }

    CValueList<unsigned int>* GetInputFormats() const override {
        return NewFilterObject<CValueList<unsigned int>>();
    }
    CValueList<unsigned int>* GetOutputFormats() const override {
        return NewFilterObject<CValueList<unsigned int>>();
    }

    virtual int Evaluate(const P* properties) const {
        if (properties == nullptr) return 0;
        CValueList<unsigned int>* formats = GetInputFormats();
        const bool held = formats != nullptr && formats->ContainsValue(properties->GetFormat());
        ReleaseReference(formats);
        return held ? 128 : 0;
    }

    virtual int WriteSample(S* sample) {
        if (sample == nullptr) {
            if (!draining) {
                draining = true;
                Drain();
            }
            return RESULT_OK;
        }
        if (draining) return RESULT_FILTER_DRAINING;
        const int result = CoreWriteSample(sample);
        return result < 0 ? result : RESULT_OK;
    }

    virtual int ReadSample(OutS*& out) {
        out = nullptr;
        const int result = CoreReadSample(out);
        if (result < 0) return result;
        if (out != nullptr) return RESULT_OK;
        if (draining) {
            Flush();
            draining = false;
        }
        return 1;
    }

    virtual int SetInputProperties(const P* properties) {
        if (Evaluate(properties) == 0) return RESULT_FORMAT_ERROR;
        P* copy = NewFilterObject<P>(properties);
        if (copy == nullptr) return RESULT_OUT_OF_MEMORY;
        ReleaseReference(inputProperties);
        inputProperties = copy;
        return RESULT_OK;
    }

    void Flush() override { draining = false; }

    virtual int CoreBegin() { return RESULT_OK; }
    virtual int CoreEnd() { return RESULT_OK; }
    virtual int CoreWriteSample(S*) { return RESULT_NOT_IMPLEMENTED; }
    virtual int CoreReadSample(OutS*&) { return RESULT_NOT_IMPLEMENTED; }
    virtual void Drain() {}

    virtual bool ValidateOutputFormat(unsigned int format) const {
        CValueList<unsigned int>* formats = GetOutputFormats();
        const bool held = formats != nullptr && formats->ContainsValue(format);
        ReleaseReference(formats);
        return held;
    }

    // out is set even when a setter fails, so the caller releases it.
    virtual int CreateOutputProperties(unsigned int format, OutP*& out) const {
        out = NewFilterObject<OutP>(inputProperties);
        if (out == nullptr) return RESULT_OUT_OF_MEMORY;
        int result = out->SetFormat(format);
        if (result < 0) return result;
        result = out->ClearExtensions();
        if (result < 0) return result;
        result = out->SetBitRate(0);
        if (result < 0) return result;
        if (graphicsContext != nullptr) {
            CGraphicsContextExtension* extension =
                NewFilterObject<CGraphicsContextExtension>(graphicsContext);
            if (extension == nullptr) return RESULT_OUT_OF_MEMORY;
            result = out->AddExtension(extension);
            extension->Release();
            if (result < 0) return result;
        }
        return RESULT_OK;
    }

    // A work buffer of at least length bytes from the pool of its 1024-byte step.
    int CreateIntermediateBuffer(int length, CFixedLengthByteArray*& out) {
        out = nullptr;
        if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
        if (pools == nullptr) {
            pools = NewFilterObject<PoolTable>(7u);
            if (pools == nullptr) return RESULT_OUT_OF_MEMORY;
        }
        const int64_t rounded = (int64_t(length) + 1023) & ~int64_t(1023);
        if (rounded > 0x7FFFFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
        CValue<int>* key = NewFilterObject<CValue<int>>(static_cast<int>(rounded));
        if (key == nullptr) return RESULT_OUT_OF_MEMORY;
        CFixedLengthByteArrayPool* pool = pools->Get(key);
        if (pool == nullptr) {
            pool = NewFilterObject<CFixedLengthByteArrayPool>(static_cast<int>(rounded));
            if (pool == nullptr) {
                key->Release();
                return RESULT_OUT_OF_MEMORY;
            }
            int result = RESULT_OK;
            try {
                result = pools->Set(key, pool);
            } catch (const std::bad_alloc&) {
                result = RESULT_OUT_OF_MEMORY;
            }
            if (result < 0) {
                pool->Release();
                key->Release();
                return result;
            }
        }
        key->Release();
        try {
            out = pool->Get();
        } catch (const std::bad_alloc&) {
            out = nullptr;
        }
        pool->Release();
        return out != nullptr ? RESULT_OK : RESULT_OUT_OF_MEMORY;
    }

    // Borrowed; null until set.
    const P* GetInputProperties() const { return inputProperties; }
    const OutP* GetOutputProperties() const { return outputProperties; }
    bool IsDraining() const { return draining; }

protected:
    P* inputProperties = nullptr;
    OutP* outputProperties = nullptr;
    PoolTable* pools = nullptr;
    bool draining = false;
};

using CVideoFilterContext = CFilterContext<CVideoSample, CVideoProperties>;
using CAudioFilterContext = CFilterContext<CAudioSample, CAudioProperties>;
using CMetadataFilterContext = CFilterContext<CMediaSample, CVideoProperties>;
using CSubtitleFilterContext = CFilterContext<CSubtitleSample, CSubtitleProperties>;

using CVideoFilterInstance = CFilter<CVideoFilterContext, CVideoFilterContext>;
using CAudioFilterInstance = CFilter<CAudioFilterContext, CAudioFilterContext>;
using CMetadataFilterInstance = CFilter<CMetadataFilterContext, CMetadataFilterContext>;
using CSubtitleFilterInstance = CFilter<CSubtitleFilterContext, CSubtitleFilterContext>;

// Metadata converters: the template as it stands.
class CMetadataFilter : public CMetadataFilterInstance {
public:
    CMetadataFilter() : CMetadataFilterInstance(0, nullptr) {}
};

// Subtitle converters derive from this: the template as it stands.
class CSubtitleFilter : public CSubtitleFilterInstance {
public:
    CSubtitleFilter() : CSubtitleFilterInstance(0, nullptr) {}
};

} // namespace Orvelle::Kiv
