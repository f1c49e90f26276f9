#include "roCoreImageEngine.h"

#include "coreimage/ciContext.h"
#include "coreimage/ciFilter.h"
#include "gl/oglContext.h"
#include "roBuffer.h"
#include "roEventAccessor.h"
#include "roFilterAccessor.h"
#include "roLocalised.h"
#include "roOGLReadPixelSession.h"
#include "roRendererFunctions.h"
#include "roXIOGLTexture.h"
#include "zRecord.h"
#include "zString.h"

#include <GL/gl.h>
#include <QImage>

#include <cstring>
#include <memory>

namespace {

constexpr unsigned kFloatParam = z4CC("flot");
constexpr unsigned kVectorParam = z4CC("vect");
constexpr unsigned kImageParam = z4CC("imag");

// The page curl starts turned a fifth of a half turn, with a tighter roll.
constexpr const char* kPageCurl = "CIPageCurlTransition";
constexpr float kPageCurlAngle = -0.62831855f;
constexpr float kPageCurlRadius = 70.0f;

// Never offered to the user, whatever their categories.
const char* const kUnwelcome[] = {
    "CICrystallize",
    "CIAffineTransform",
    "CIMaskToAlpha",
    "CIColorMatrix",
    "CIColorCube",
    "CICrop",
    "CIAffineClamp",
    "CIDiscBlur",
    "CIConstantColorGenerator",
    "CISunbeamsGenerator",
    "CIMaximumComponent",
    "CIMinimumComponent",
    "CIMedianFilter",
    "CILenticularHaloGenerator",
    "CIConvolution3X3",
    "CIConvolution5X5",
    "CIConvolution7X7",
    "CIConvolution9Horizontal",
    "CIConvolution9Vertical",
    "CIColorCubeWithColorSpace",
    "CIColorCrossPolynomial",
    "CIQRCodeGenerator",
    "CIAccordionFoldTransition",
};

// Transitions whose names come from the program's localisation.
const struct {
    const char* name;
    const char* key;
} kTransitionKeys[] = {
    {"CIBarsSwipeTransition", "transition_BarsSwipeTransition"},
    {"CICopyMachineTransition", "transition_CopyMachine"},
    {"CIDisintegrateWithMaskTransition", "transition_DisintegrateWithMask"},
    {"CIDissolveTransition", "transition_Dissolve"},
    {"CIFlashTransition", "transition_Flash"},
    {"CIModTransition", "transition_Mod"},
    {"CIPageCurlTransition", "transition_PageCurl"},
    {"CIPageCurlWithShadowTransition", "transition_PageCurlWithShadow"},
    {"CIRippleTransition", "transition_Ripple"},
    {"CISwipeTransition", "transition_Swipe"},
};

bool welcome(const ciFilterInfo& info, bool stillImages) {
    if (info.categories.empty()) return true;
    if (info.InCategory(ciAttr::kCategoryReduction) || info.InCategory(ciAttr::kCategoryCompositeOperation))
        return false;
    if (stillImages && info.InCategory(ciAttr::kCategoryTransition)) return false;
    for (const char* name : kUnwelcome)
        if (info.name == name) return false;
    return true;
}

} // namespace

struct _cig {
    ciImageRef imageA, imageB, shading;
    bool shadingLoaded = false;
    unsigned shadingTexture = 0;
    std::unique_ptr<ciContext> context;
    double width = 0, height = 0;
    unsigned textureA = 0, textureB = 0;
    long long stampA = -1, stampB = -1;
    oglContext* glContext = nullptr;
    std::unique_ptr<ciFilter> transition;
    std::vector<std::unique_ptr<ciFilter>> chain;
    long long dirty = 0;
    bool hasName = false;
    std::string transitionName;
};

namespace {

void drop_shading(_cig& c) {
    c.shading.reset();
    c.shadingLoaded = false;
    if (c.shadingTexture && c.glContext) {
        oglCurrentScope scope(c.glContext);
        glDeleteTextures(1, &c.shadingTexture);
    }
    c.shadingTexture = 0;
}

// The resource picture "CIShading" ("tiff"), as a texture of the instance's
// context; none when it cannot be read.
const ciImageRef& shading_image(_cig& c) {
    if (c.shadingLoaded || !c.glContext) return c.shading;
    c.shadingLoaded = true;
    QImage picture(QString::fromStdString(roOGLReadPixelSession::ResourcesPath() + "/CIShading.tiff"));
    if (picture.isNull()) return c.shading;
    // Premultiplied 0xAARRGGBB words, bottom row first as the kernels count rows.
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied).mirrored(false, true);
    glGenTextures(1, &c.shadingTexture);
    glBindTexture(GL_TEXTURE_RECTANGLE, c.shadingTexture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<int>(picture.bytesPerLine() / 4));
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, picture.width(), picture.height(), 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, picture.constBits());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    c.shading = ciImage::WithTexture(c.shadingTexture, picture.width(), picture.height(), false);
    return c.shading;
}

void extent_size(const _cig& c, double& w, double& h) {
    if (c.imageA && !c.imageA->Extent().IsInfinite()) {
        w = c.imageA->Extent().w, h = c.imageA->Extent().h;
    } else {
        w = 720, h = 480;
    }
}

// The render engine's picture of the renderer with that id, wrapped as an image.
ciImageRef borrowed_image(int id, roRendererFunctions* functions) {
    if (!functions) return nullptr;
    roBuffer* buffer = nullptr;
    bool rendered = false;
    if (functions->BorrowVideoBuffer(id, &buffer, 0, &rendered) != 0 || !buffer) return nullptr;
    ciImageRef image;
    roXIOGLTexture* texture = nullptr;
    if (buffer->QueryInterface("roXIOGLTexture", reinterpret_cast<void**>(&texture)) == 0 && texture) {
        const unsigned name = texture->GetTextureID();
        if (name) image = ciImage::WithTexture(name, buffer->Width(), buffer->Height(), true);
        texture->Release();
    }
    functions->ReturnVideoBuffer(buffer);
    return image;
}

// Sets the record's parameters on the filter by their types, each blended
// towards the same-named parameter of 'other' at t when there is one.
void set_parameters(_cig& c, ciFilter* filter, zRecord& record, zRecord* other,
                    roRendererFunctions* functions, float t) {
    if (!filter) return;
    double ew, eh;
    extent_size(c, ew, eh);
    roFilterAccessor params(record);
    roFilterAccessor others(other);
    auto other_index = [&](const zString& name) {
        int index = -1;
        if (!other || others.LocateParameterByName(name.Str(), &index) != 0) return -1;
        return index;
    };
    const int count = params.Param_Count();
    for (int i = 0; i < count; ++i) {
        zString name;
        switch (params.Param_Type(i)) {
        case kFloatParam: {
            float v = 0;
            if (params.Param_GetFloat(i, name, v) != 0) break;
            const int j = other_index(name);
            zString otherName;
            float u = 0;
            if (j >= 0 && others.Param_GetFloat(j, otherName, u) == 0) v = v + (u - v) * t;
            filter->SetValue(name.Str(), ciValue::Number(v));
            break;
        }
        case kVectorParam: {
            float v[4] = {0, 0, 0, 0};
            if (params.Param_GetVector4(i, name, v) != 0) break;
            const int j = other_index(name);
            zString otherName;
            float u[4] = {0, 0, 0, 0};
            if (j >= 0 && others.Param_GetVector4(j, otherName, u) == 0)
                for (int k = 0; k < 4; ++k)
                    v[k] = v[k] + (u[k] - v[k]) * t;
            filter->SetValue(name.Str(), ciValue::Vector({v[0] * ew, v[1] * eh}));
            break;
        }
        case kImageParam: {
            int id = 0;
            if (params.Param_GetImageID(i, name, id) != 0) break;
            switch (id) {
            case 0:
                filter->SetValue(name.Str(), ciValue{});
                break;
            case 1:
                filter->SetValue(name.Str(), ciValue::Image(c.imageA));
                break;
            case 2:
                filter->SetValue(name.Str(), ciValue::Image(c.imageB));
                break;
            case 3:
                filter->SetValue(name.Str(), ciValue::Image(shading_image(c)));
                break;
            default:
                // A picture that cannot be had leaves the input as it was.
                if (ciImageRef image = borrowed_image(id, functions))
                    filter->SetValue(name.Str(), ciValue::Image(image));
                break;
            }
            break;
        }
        default:
            break;
        }
    }
}

zRecord* filter_at(zRecord& list, int index) {
    return list.Child(static_cast<unsigned>(index));
}

std::string type_of(zRecord& filter) {
    zString name, type;
    roFilterAccessor(filter).GetFilterInfo(name, type);
    return type.Str();
}

} // namespace

int cig_create_instance(const char* transitionName, _cig** out) {
    auto* c = new _cig;
    if (transitionName) cig_change_transition_name(c, transitionName);
    if (out) *out = c;
    return 0;
}

void cig_free_instance(_cig* c) {
    if (!c) return;
    c->chain.clear();
    c->transition.reset();
    c->imageA.reset();
    c->imageB.reset();
    drop_shading(*c);
    c->context.reset();
    delete c;
}

void cig_recycle_instance(_cig* c) {
    if (c) c->stampA = c->stampB = -1;
}

int cig_change_transition_name(_cig* c, const char* name) {
    if (!c || !name) return 0;
    c->transition.reset();
    c->hasName = false;
    drop_shading(*c);
    c->imageA.reset();
    c->imageB.reset();
    c->stampA = c->stampB = -1;
    if (c->context) c->context->ClearCaches();
    ++c->dirty;
    c->transition = ciFilter::Create(name);
    c->transitionName = name;
    c->hasName = true;
    if (c->transition && std::strcmp(name, kPageCurl) == 0) {
        c->transition->SetValue("inputAngle", ciValue::Number(kPageCurlAngle));
        c->transition->SetValue("inputRadius", ciValue::Number(kPageCurlRadius));
    }
    return 0;
}

bool cig_compare_transition_name(_cig* c, const char* name) {
    return c && name && c->hasName && c->transitionName == name;
}

int cig_set_context(_cig* c, double width, double height, oglContext* context, oglPixelFormat* format,
                    void*) {
    if (!c) return -1;
    c->width = width, c->height = height;
    if (c->context && context == c->glContext) return 1;
    c->imageA.reset();
    c->imageB.reset();
    drop_shading(*c);
    c->context.reset();
    ++c->dirty;
    c->glContext = nullptr;
    c->context = ciContext::Create(context, format);
    if (!c->context) return -1;
    c->glContext = context;
    return 1;
}

int cig_set_drawables(_cig* c, unsigned textureA, long long stampA, unsigned textureB, long long stampB,
                      int widthA, int heightA, int widthB, int heightB) {
    if (!c) return 1;
    if (c->transition)
        for (const auto& input : c->transition->Info().inputs)
            if (input.className == ciAttr::kClassImage) c->transition->SetValue(input.key, ciValue{});
    // The images wrap the textures, so only another texture or stamp remakes them.
    if (stampA != c->stampA || !c->imageA || textureA != c->textureA) {
        c->imageA = ciImage::WithTexture(textureA, widthA, heightA, false);
        c->textureA = textureA, c->stampA = stampA;
        ++c->dirty;
    }
    if (textureB != 0 && (stampB != c->stampB || !c->imageB || textureB != c->textureB)) {
        c->imageB = ciImage::WithTexture(textureB, widthB, heightB, false);
        c->textureB = textureB, c->stampB = stampB;
        ++c->dirty;
    }
    if (c->transition) {
        c->transition->SetValue("inputImage", ciValue::Image(c->imageA));
        c->transition->SetValue("inputTargetImage", ciValue::Image(c->imageB));
    }
    return 1;
}

void cig_clear_filter_chain(_cig* c) {
    if (!c) return;
    c->chain.clear();
    ++c->dirty;
}

void cig_reset_filter_chain_parameters(_cig* c) {
    if (!c) return;
    for (auto& f : c->chain)
        if (f) f->SetDefaults();
    ++c->dirty;
}

bool cig_chain_needs_rebuild(_cig* c, zRecord& list) {
    if (!c) return false;
    if (list.ChildCount() != static_cast<int>(c->chain.size())) return true;
    for (int i = 0; i < list.ChildCount(); ++i) {
        const std::string chainName = c->chain[size_t(i)] ? c->chain[size_t(i)]->Name() : std::string();
        if (chainName != type_of(*filter_at(list, i))) return true;
    }
    return false;
}

void cig_append_filter(_cig* c, const char* name, zRecord* filter, roRendererFunctions* functions, void*) {
    if (!c || !name) return;
    // An unknown name keeps its place in the chain as a filter that does nothing.
    c->chain.push_back(ciFilter::Create(name));
    ++c->dirty;
    if (filter)
        cig_set_chain_parameters(c, static_cast<int>(c->chain.size()) - 1, *filter, nullptr, functions, 0);
}

void cig_set_chain_parameters(_cig* c, int position, zRecord& filter, zRecord* other,
                              roRendererFunctions* functions, float t) {
    if (!c) return;
    ++c->dirty;
    if (position < 0 || position >= static_cast<int>(c->chain.size())) return;
    set_parameters(*c, c->chain[size_t(position)].get(), filter, other, functions, t);
}

void cig_interpolate_state(_cig* c, zRecord* first, zRecord* second, float t, roRendererFunctions* functions,
                           void* media) {
    if (!c || !first || !second) return;
    zRecord firstList, secondList;
    if (roEventAccessor(first).GetFilterListRecord(firstList) != 0) return;
    if (roEventAccessor(second).GetFilterListRecord(secondList) != 0) return;
    if (cig_chain_needs_rebuild(c, secondList)) {
        c->chain.clear();
        for (int i = 0; i < secondList.ChildCount(); ++i) {
            zRecord* f = filter_at(secondList, i);
            cig_append_filter(c, type_of(*f).c_str(), f, functions, media);
        }
    }
    for (int i = 0; i < secondList.ChildCount(); ++i) {
        zRecord* f = filter_at(secondList, i);
        zRecord* match = nullptr;
        if (roFilterAccessor::FindFilter(firstList, type_of(*f).c_str(), &match) == 0 && match)
            cig_set_chain_parameters(c, i, *f, match, functions, t);
        else
            cig_set_chain_parameters(c, i, *f, nullptr, functions, t);
    }
}

void cig_set_transition_parameters(_cig* c, zRecord& filter, roRendererFunctions* functions) {
    if (!c) return;
    ++c->dirty;
    set_parameters(*c, c->transition.get(), filter, nullptr, functions, 0);
}

void cig_draw(_cig* c, float t) {
    if (!c || !c->context) return;
    ciFilter* drawn = nullptr;
    if (c->transition && c->imageB) {
        drawn = c->transition.get();
        drawn->SetValue("inputTime", ciValue::Number(t));
        for (const auto& input : drawn->Info().inputs) {
            if (input.className != ciAttr::kClassImage) continue;
            const ciValue* v = drawn->Value(input.key);
            if (v && !v->IsNone()) continue;
            drawn->SetValue(input.key,
                            ciValue::Image(input.key == "inputShadingImage" ? shading_image(*c) : c->imageA));
        }
    } else {
        if (c->chain.empty()) return;
        if (c->dirty != 0) {
            ciImageRef running = c->imageA;
            for (auto& f : c->chain) {
                if (!f || !f->HasInput("inputImage")) continue;
                f->SetValue("inputImage", ciValue::Image(running));
                running = f->OutputImage();
            }
            c->dirty = 0;
        }
        drawn = c->chain.back().get();
    }
    if (!drawn) return;
    if (drawn->HasInput("inputExtent"))
        drawn->SetValue("inputExtent", ciValue::Vector({0, 0, c->width, c->height}));
    c->context->DrawImage(drawn->OutputImage(), 0, 0, {0, 0, c->width, c->height});
}

void cig_load_ruvurer() {
    ciFilterRegistry::LoadPlugIns();
}

std::vector<std::string> cig_get_filter_names(int kind) {
    const bool still = kind == 2;
    std::vector<std::string> names;
    for (const auto& name :
         ciFilterRegistry::NamesInCategory(still ? ciAttr::kCategoryStillImage : ciAttr::kCategoryTransition))
        if (welcome(*ciFilterRegistry::Find(name), still)) names.push_back(name);
    return names;
}

bool cig_get_pretty_name(const char* name, zString& out) {
    if (!name) return false;
    for (const auto& t : kTransitionKeys)
        if (std::strcmp(t.name, name) == 0) {
            out = roLocalised(t.key).c_str();
            return true;
        }
    const ciFilterInfo* info = ciFilterRegistry::Find(name);
    if (!info || info->displayName.empty()) return false;
    out = info->displayName.c_str();
    return true;
}

bool cig_get_attributes(const char* name, ciFilterInfo& out) {
    const ciFilterInfo* info = name ? ciFilterRegistry::Find(name) : nullptr;
    if (!info) return false;
    out = *info;
    if (std::strcmp(name, kPageCurl) == 0) {
        out.Input("inputAngle")->defaultValue = ciValue::Number(kPageCurlAngle);
        out.Input("inputRadius")->defaultValue = ciValue::Number(kPageCurlRadius);
    }
    return true;
}

int cig_chain_length(_cig* c) {
    return c ? static_cast<int>(c->chain.size()) : 0;
}

ciFilter* cig_chain_filter(_cig* c, int position) {
    if (!c || position < 0 || position >= static_cast<int>(c->chain.size())) return nullptr;
    return c->chain[size_t(position)].get();
}

ciFilter* cig_transition_filter(_cig* c) {
    return c ? c->transition.get() : nullptr;
}

long long cig_dirty_count(_cig* c) {
    return c ? c->dirty : 0;
}

bool cig_has_context(_cig* c) {
    return c && c->context != nullptr;
}
