#include "foundation/fdCollate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int Compare(const std::u16string& a, const std::u16string& b, unsigned options) {
    return fdCollateCompare(reinterpret_cast<const uint16_t*>(a.data()), long(a.size()),
                            reinterpret_cast<const uint16_t*>(b.data()), long(b.size()), options);
}

constexpr unsigned kCase = fdCollateCaseInsensitive;
constexpr unsigned kMarks = fdCollateDiacriticInsensitive;
constexpr unsigned kWidth = fdCollateWidthInsensitive;
constexpr unsigned kCompose = fdCollateComposeInsensitive;

TEST(fdCollate, Equivalence) {
    struct Case {
        std::u16string a, b;
        unsigned options;
        bool equivalent;
    };
    const Case cases[] = {
        {u"R\u00E9sum\u00E9", u"resume", kCase | kMarks | kCompose | kWidth, true},
        {u"R\u00E9sum\u00E9", u"resume", kCase | kCompose | kWidth, false},
        {u"R\u00E9sum\u00E9", u"resume", kMarks | kCompose | kWidth, false},
        {u"R\u00E9sum\u00E9", u"r\u00C9SUM\u00C9", kCase | kCompose, true},
        {u"\u00E9", u"e\u0301", kCompose, true},
        {u"\u00E9", u"e\u0301", 0, false},
        {u"a\u0323\u0301", u"a\u0301\u0323", kCompose, true}, // canonical order of marks
        {u"\uFF21\uFF22\uFF23", u"ABC", kWidth, true},
        {u"\uFF21\uFF22\uFF23", u"ABC", kCompose, false},
        {u"\uFF76", u"\u30AB", kWidth, true},         // half-width katakana
        {u"a\u3000b", u"a b", kWidth, true},          // ideographic space
        {u"\uFB01", u"fi", kWidth | kCompose, false}, // a ligature is not a width form
        {u"Stra\u00DFe", u"STRASSE", kCase, true},
        {u"\u00C5ngstr\u00F6m", u"angstrom", kCase | kMarks, true},
        {u"abc", u"abd", kCase | kMarks | kWidth | kCompose, false},
        {u"", u"", kCase, true},
        {u"\xD800", u"\xD800", kCase | kCompose, true}, // lone surrogates survive
        {u"\xD800", u"\xD801", kCase | kCompose, false},
    };
    for (const Case& c : cases) {
        int r = Compare(c.a, c.b, c.options);
        EXPECT_EQ(r == 0, c.equivalent) << "options " << c.options << " case " << (&c - cases);
        EXPECT_EQ(Compare(c.b, c.a, c.options) == 0, c.equivalent);
    }
}

TEST(fdCollate, OrderOfDifferentTexts) {
    EXPECT_LT(Compare(u"a", u"b", kCase), 0);
    EXPECT_GT(Compare(u"b", u"A", kCase), 0);
    EXPECT_LT(Compare(u"ab", u"abc", kCase), 0);
    EXPECT_EQ(fdCollateCompare(nullptr, 5, nullptr, 0, kCase), 0);
}

} // namespace
