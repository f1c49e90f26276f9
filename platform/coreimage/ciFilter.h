#pragma once

#include "coreimage/ciImage.h"

#include <memory>
#include <map>
#include <string>
#include <vector>

// Attribute names of the filter registry.
namespace ciAttr {
inline constexpr const char* kCategoryTransition = "CICategoryTransition";
inline constexpr const char* kCategoryStillImage = "CICategoryStillImage";
inline constexpr const char* kCategoryVideo = "CICategoryVideo";
inline constexpr const char* kCategoryColorAdjustment = "CICategoryColorAdjustment";
inline constexpr const char* kCategoryColorEffect = "CICategoryColorEffect";
inline constexpr const char* kCategoryGeometryAdjustment = "CICategoryGeometryAdjustment";
inline constexpr const char* kCategoryCompositeOperation = "CICategoryCompositeOperation";
inline constexpr const char* kCategoryGenerator = "CICategoryGenerator";
inline constexpr const char* kCategoryReduction = "CICategoryReduction";
inline constexpr const char* kCategoryInterlaced = "CICategoryInterlaced";
inline constexpr const char* kCategoryBuiltIn = "CICategoryBuiltIn";

inline constexpr const char* kTypeScalar = "CIAttributeTypeScalar";
inline constexpr const char* kTypeDistance = "CIAttributeTypeDistance";
inline constexpr const char* kTypeAngle = "CIAttributeTypeAngle";
inline constexpr const char* kTypeTime = "CIAttributeTypeTime";
inline constexpr const char* kTypePosition = "CIAttributeTypePosition";
inline constexpr const char* kTypeRectangle = "CIAttributeTypeRectangle";
inline constexpr const char* kTypeOffset = "CIAttributeTypeOffset";
inline constexpr const char* kTypeColor = "CIAttributeTypeOpaqueColor";
inline constexpr const char* kTypeImage = "CIAttributeTypeImage";
inline constexpr const char* kTypeTransform = "CIAttributeTypeTransform";

inline constexpr const char* kClassNumber = "NSNumber";
inline constexpr const char* kClassVector = "CIVector";
inline constexpr const char* kClassColor = "CIColor";
inline constexpr const char* kClassImage = "CIImage";
inline constexpr const char* kClassTransform = "NSAffineTransform";
} // namespace ciAttr

struct ciInputInfo {
    std::string key;
    std::string className; // ciAttr::kClass...
    std::string type;      // ciAttr::kType..., empty for none
    std::string displayName;
    ciValue defaultValue; // none: the input has no default
    bool hasSlider = false;
    double sliderMin = 0, sliderMax = 0;
};

// What the registry knows of one filter: its attribute dictionary.
struct ciFilterInfo {
    std::string name;
    std::string displayName;
    std::vector<std::string> categories;
    std::vector<ciInputInfo> inputs;

    const ciInputInfo* Input(const std::string& key) const;
    ciInputInfo* Input(const std::string& key);
    bool InCategory(const std::string& category) const;
};

class ciFilterRegistry {
public:
    // Every filter, in a fixed order.
    static const std::vector<ciFilterInfo>& All();
    // Null for a name the registry does not know.
    static const ciFilterInfo* Find(const std::string& name);
    // The names of the filters of a category, in registry order.
    static std::vector<std::string> NamesInCategory(const std::string& category);
    // Loads filter plug-ins; this platform has none besides the built-in set,
    // so it only makes sure the registry exists. Answers the filter count.
    static int LoadPlugIns();
};

// One filter: its inputs' values and the image they make.
class ciFilter {
public:
    // Null for an unknown name. The inputs hold their defaults.
    static std::unique_ptr<ciFilter> Create(const std::string& name);

    const ciFilterInfo& Info() const { return *m_info; }
    const std::string& Name() const { return m_info->name; }
    void SetDefaults();
    bool HasInput(const std::string& key) const { return m_info->Input(key) != nullptr; }
    // False for a key the filter does not have (nothing changes then).
    bool SetValue(const std::string& key, const ciValue& value);
    // Null for an unknown key; a value of kind none when unset.
    const ciValue* Value(const std::string& key) const;
    // The filter's result with its inputs as they are now; null without a
    // required input image.
    ciImageRef OutputImage() const;

private:
    explicit ciFilter(const ciFilterInfo* info) : m_info(info) {}
    const ciFilterInfo* m_info;
    std::map<std::string, ciValue> m_values;
};
