/*
 * Tests Variant: converting text to numbers and booleans by the platform's rules (thousands
 * separators, "$", "0x" and "x" hex, True as -1, half-to-even rounding), converting values to
 * text, and comparing values of mixed kinds. It also covers UTF-8/UTF-16 conversion with
 * replacement characters, bounded multi-dimensional arrays with redimensioning and independent
 * copies, and late-bound calls by name on an automation object. Compile-time checks make sure an
 * array element reference can be used only as the temporary that indexing returns.
 */
#include "automation/Dispatch.h"
#include "core/Variant.h"

#include <gtest/gtest.h>
#include <limits>
#include <type_traits>

using namespace rt;

// An element reference lives only as the temporary v[i] gives: a named one can do nothing, so no
// reference outlasts a redimension of its array.
template <class R>
concept AssignableRef = requires(R& r, const Variant& v) {
    // Satisfied only if a named, lvalue reference can take an assignment.
    r = v;
};
template <class R>
concept ReadableRef = requires(R& r) {
    r.AsString();
};
// Both concepts test an lvalue R&, so these assertions require assignment and reading to be
// unavailable on a named VariantRef.
static_assert(!AssignableRef<VariantRef> && !ReadableRef<VariantRef>);
// A VariantRef cannot be copied into a variable either, which is another way a reference could
// outlive its element.
static_assert(!std::is_copy_constructible_v<VariantRef>);
// The same operations must compile on the temporaries returned by a[1] and a(1, 2), including one
// element assigned from another.
static_assert(requires(Variant & a, const Variant& v) {
    a[1] = v;
    a(1, 2) = a[3];
    a[1].AsString();
});

// "12.5" gives 12 and "13.5" gives 14, so halves round to even. A comma is read as a thousands
// separator only between digits, so "1," and ",1" fail. Null raises an error, while Empty reads as
// 0. Each text is tried in both narrow and wide form.
TEST(VariantConversion, TextToIntegerFollowsThePlatform) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"12", 12},  {" 12", 12},  {" 12 ", 12}, {"1,234", 1234}, {"12.5", 12}, {"13.5", 14},
        {"$1F", 31}, {"0x1F", 31}, {"True", -1}, {"false", 0},    {"-7", -7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Variant(c.text).AsInteger(), c.expected) << c.text;
        EXPECT_EQ(Variant(Utf8ToUtf16(c.text)).AsInteger(), c.expected) << c.text;
    }
    for (const char* bad : {"abc", "", "1,", ",1", "12abc"})
        EXPECT_THROW(Variant(bad).AsInteger(), EVariantTypeCastError) << bad;
    EXPECT_THROW(Variant::Null().AsInteger(), EVariantTypeCastError);
    EXPECT_EQ(Variant().AsInteger(), 0);
}

TEST(VariantConversion, TextTakesOneSign) {
    // Only one sign is allowed, and it may come before a "$" hex prefix, so "-$5" reads as -5.
    for (const char* bad : {"+-5", "-+5", "++5", "--5", "+-$5"}) {
        EXPECT_THROW(Variant(bad).AsInteger(), EVariantTypeCastError) << bad;
        EXPECT_THROW(Variant(bad).AsDouble(), EVariantTypeCastError) << bad;
    }
    EXPECT_EQ(Variant("+5").AsInteger(), 5);
    EXPECT_EQ(Variant("-$5").AsInteger(), -5);
}

// Hex is read across all 64 bits as two's complement, so all ones give -1. The top bit alone gives
// the int64 minimum, and negating that text still gives the minimum.
TEST(VariantConversion, HexTextUsesTheFullWidth) {
    EXPECT_EQ(Variant("$FFFFFFFFFFFFFFFF").AsInt64(), -1);
    EXPECT_EQ(Variant("$8000000000000000").AsInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Variant("-$8000000000000000").AsInt64(), std::numeric_limits<int64_t>::min());
}

TEST(VariantConversion, TextToDoubleReadsTheSameForms) {
    // Spaces around the text, thousands separators, a bare "x" hex prefix and boolean words are
    // all accepted here too, in narrow or wide form.
    EXPECT_EQ(Variant(" 1,234.5 ").AsDouble(), 1234.5);
    EXPECT_EQ(Variant("$1F").AsDouble(), 31.0);
    EXPECT_EQ(Variant("x10").AsDouble(), 16.0);
    EXPECT_EQ(Variant("TRUE").AsDouble(), -1.0);
    EXPECT_EQ(Variant(u" False ").AsDouble(), 0.0);
    for (const char* bad : {"abc", "", "1,", "$", "12abc"})
        EXPECT_THROW(Variant(bad).AsDouble(), EVariantTypeCastError) << bad;
}

// 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, rounding half to even. A value beyond the integer
// range raises an error instead of wrapping.
TEST(VariantConversion, NumbersRoundHalfToEvenAndBooleansAreMinusOne) {
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant(-2.5).AsInteger(), -2);
    EXPECT_EQ(Variant(true).AsInteger(), -1);
    EXPECT_EQ(Variant(false).AsInteger(), 0);
    EXPECT_THROW(Variant(1e30).AsInteger(), EVariantTypeCastError);
}

// Numeric text and nonzero numbers count as true. Words other than True and False, and the empty
// text, raise an error.
TEST(VariantConversion, Booleans) {
    EXPECT_TRUE(Variant("True").AsBoolean());
    EXPECT_TRUE(Variant("true").AsBoolean());
    EXPECT_TRUE(Variant("1").AsBoolean());
    EXPECT_FALSE(Variant("0").AsBoolean());
    EXPECT_TRUE(Variant(5).AsBoolean());
    EXPECT_THROW(Variant("yes").AsBoolean(), EVariantTypeCastError);
    EXPECT_THROW(Variant("").AsBoolean(), EVariantTypeCastError);
}

// Whole doubles drop their fraction. Large and small magnitudes use an upper-case "E" with no plus
// sign or padding, so 1e20 gives "1E20". Null raises an error in AsString, but VarToStr turns it
// into "".
TEST(VariantConversion, ToText) {
    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_EQ(Variant(false).AsString(), "False");
    EXPECT_EQ(Variant(-5).AsString(), "-5");
    EXPECT_EQ(Variant(1.5).AsString(), "1.5");
    EXPECT_EQ(Variant(100.0).AsString(), "100");
    EXPECT_EQ(Variant(1e20).AsString(), "1E20");
    EXPECT_EQ(Variant(1.5e-7).AsString(), "1.5E-7");
    EXPECT_EQ(VarToStr(Variant::Null()), "");
    EXPECT_EQ(VarToStr(Variant()), "");
    EXPECT_THROW(Variant::Null().AsString(), EVariantTypeCastError);
    EXPECT_EQ(Variant(u"中文").AsString(), "中文");
    EXPECT_EQ(Variant("中文").AsWideString(), u"中文");
}

TEST(VariantConversion, Utf8RoundTripAndBrokenInput) {
    const std::string text = "收料单 ABC \xF0\x9F\x98\x80";
    // The mixed text, which ends in a four-byte sequence, survives a round trip through UTF-16.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    // A truncated multi-byte sequence gives one replacement character for each byte, which here
    // makes two.
    EXPECT_EQ(Utf8ToUtf16("\xE4\xB8"), u"\uFFFD\uFFFD");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

// Text compared with a number is converted to a number, and text that is not a number raises an
// error, even when it is empty. Texts compare case-sensitively, and narrow and wide forms compare
// equal. Null equals only Null, true equals -1 but not 1, and Empty equals both 0 and "".
TEST(VariantCompare, PlatformRules) {
    EXPECT_TRUE(Variant("0") == Variant(0));
    EXPECT_TRUE(Variant(" 0 ") == Variant(0));
    EXPECT_THROW((void)(Variant("abc") == Variant(0)), EVariantTypeCastError);
    EXPECT_THROW((void)(Variant("") == Variant(0)), EVariantTypeCastError);
    EXPECT_FALSE(Variant("abc") == Variant("ABC"));
    EXPECT_TRUE(Variant("abc") == Variant(u"abc"));
    EXPECT_TRUE(Variant::Null() == Variant::Null());
    EXPECT_FALSE(Variant::Null() == Variant(0));
    EXPECT_TRUE(Variant::Null() != Variant(""));
    EXPECT_FALSE(Variant(1) == Variant(true));
    EXPECT_TRUE(Variant(-1) == Variant(true));
    EXPECT_TRUE(Variant() == Variant(0));
    EXPECT_TRUE(Variant() == Variant(""));
    EXPECT_TRUE(Variant(1) < Variant(2.5));
    EXPECT_TRUE(Variant("a") < Variant("b"));
}

TEST(VariantArray, CreateBoundsAndIndexErrors) {
    // Bounds are given as low/high pairs, one pair per dimension. An odd count of values or a low
    // bound above its high bound raises an error. The pair {0, -1} is allowed and gives zero
    // elements.
    Variant a = VarArrayCreate({1, 12});
    EXPECT_TRUE(VarIsArray(a));
    EXPECT_EQ(VarArrayDimCount(a), 1);
    EXPECT_EQ(VarArrayLowBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 12);
    EXPECT_TRUE(VarIsEmpty(a[1]));
    EXPECT_THROW(a[0], EVariantBadIndexError);
    EXPECT_THROW(a[13], EVariantBadIndexError);
    EXPECT_THROW(VarArrayCreate({1, 2, 3}), EVariantArrayCreateError);
    EXPECT_THROW(VarArrayCreate({5, 3}), EVariantArrayCreateError);
    EXPECT_THROW(a.LowBound(2), EVariantBadIndexError);
    EXPECT_EQ(VarArrayDimCount(Variant(3)), 0);
    EXPECT_EQ(VarArrayCreate({0, -1}).ElementCount(), 0);

    // The first dimension runs from -2 to 0 and the second from 10 to 11. Indexing with the wrong
    // number of indices raises a bad-index error, just as an index out of bounds does.
    Variant g = VarArrayCreate({-2, 0, 10, 11});
    EXPECT_EQ(g.DimCount(), 2);
    g(-2, 11) = 7;
    g(0, 10) = "x";
    EXPECT_EQ(g(-2, 11).AsInteger(), 7);
    EXPECT_EQ(g(0, 10).VarType(), varOleStr);
    EXPECT_THROW(g(1, 10), EVariantBadIndexError);
    EXPECT_THROW(g[0], EVariantBadIndexError);
}

TEST(VariantArray, ByteTextsStoredIntoVariantElementsBecomeWide) {
    // Narrow texts stored into an array of variants become varOleStr, whether they are passed at
    // creation or assigned later.
    Variant a = VarArrayOf({"abc", 1, std::string("中")});
    EXPECT_EQ(a[0].VarType(), varOleStr);
    EXPECT_EQ(a[1].VarType(), varInteger);
    EXPECT_EQ(a[2].get().AsWideString(), u"中");
    // Elements taken over rather than copied are stored the same way.
    std::vector<Variant> elements{Variant("abc"), Variant(1), Variant(std::string("中"))};
    // An array built from moved elements converts them the same way, so it compares identical to
    // the one built from copies.
    EXPECT_TRUE(VarArrayOf(std::move(elements)).Identical(a));
    a[1] = std::string("z");
    EXPECT_EQ(a[1].VarType(), varOleStr);
    // In a typed integer array, the stored text "42" is converted to the element type.
    Variant typed = VarArrayCreate({0, 1}, varInteger);
    typed[0] = "42";
    EXPECT_EQ(typed[0].VarType(), varInteger);
    EXPECT_EQ(typed[0].AsInteger(), 42);
}

TEST(VariantArray, RedimKeepsDataOnTheLastDimension) {
    // Only the last dimension's high bound changes. Existing elements keep their values and new
    // elements are Empty. Shrinking the bound to 0 keeps just element 0.
    Variant a = VarArrayOf({1, 2, 3});
    VarArrayRedim(a, 5);
    EXPECT_EQ(a.HighBound(), 5);
    EXPECT_EQ(a[2].AsInteger(), 3);
    EXPECT_TRUE(a[5].IsEmpty());
    VarArrayRedim(a, 0);
    EXPECT_EQ(a.ElementCount(), 1);
    EXPECT_EQ(a[0].AsInteger(), 1);

    // With two dimensions, rows 0..1 stay as they are and columns grow from 0..1 to 0..3, so both
    // set values survive. A high bound of -2 below low bound 0 raises an error.
    Variant g = VarArrayCreate({0, 1, 0, 1});
    g(1, 0) = 10;
    g(0, 1) = 20;
    VarArrayRedim(g, 3);
    EXPECT_EQ(g.HighBound(1), 1);
    EXPECT_EQ(g.HighBound(2), 3);
    EXPECT_EQ(g(1, 0).AsInteger(), 10);
    EXPECT_EQ(g(0, 1).AsInteger(), 20);
    EXPECT_TRUE(g(1, 3).IsEmpty());
    EXPECT_THROW(VarArrayRedim(g, -2), EVariantArrayCreateError);
}

// Copying a Variant copies nested arrays by value. Changing outer[0][1] affects neither the copy
// nor the original inner array, and Identical compares structure and values.
TEST(VariantArray, CopiesAreIndependentAndNestedArraysWork) {
    Variant inner = VarArrayOf({"a", "b"});
    Variant outer = VarArrayOf({inner, 5});
    Variant copy = outer;
    outer[0][1] = "changed";
    EXPECT_EQ(outer[0][1].AsString(), "changed");
    EXPECT_EQ(copy[0][1].AsString(), "b");
    EXPECT_EQ(inner[1].AsString(), "b");
    EXPECT_TRUE(copy.Identical(VarArrayOf({VarArrayOf({"a", "b"}), 5})));
    EXPECT_FALSE(copy.Identical(outer));
}

TEST(VariantKinds, Predicates) {
    EXPECT_TRUE(VarIsEmpty(Variant()));
    EXPECT_FALSE(VarIsEmpty(Variant::Null()));
    EXPECT_TRUE(VarIsNull(Variant::Null()));
    EXPECT_FALSE(VarIsNull(Variant()));
    // Construction picks the type from the C++ argument: TDateTime gives varDate, short gives
    // varSmallint and size_t gives varInt64. Even an empty VarArrayOf is an array of variants.
    EXPECT_EQ(VarType(Variant(TDateTime(45000.5))), varDate);
    EXPECT_EQ(VarType(Variant(short{1})), varSmallint);
    EXPECT_EQ(VarType(Variant(size_t{1})), varInt64);
    EXPECT_EQ(VarType(VarArrayOf({})), varArray | varVariant);
    EXPECT_EQ(VarTypeName(varArray | varVariant), "Array Variant");
}

namespace {
// Registers members by name: Twice doubles argument 0, Fill writes into argument 0 so a
// by-reference argument receives the value, and Value reads and writes FValue. The property
// lambdas capture this.
class Echo : public TAutoObject {
public:
    Echo() {
        AddMethod("Twice", [](std::vector<Variant>& a) { return Variant(a.at(0).AsInteger() * 2); });
        AddMethod("Fill", [](std::vector<Variant>& a) {
            a.at(0) = "filled";
            return Variant(true);
        });
        AddProperty(
            "Value", [this](std::vector<Variant>&) { return FValue; },
            [this](std::vector<Variant>&, const Variant& v) { FValue = v; });
    }
    std::string DispatchClassName() const override { return "Echo"; }
    Variant FValue;
};
} // namespace

TEST(Automation, LateBoundCallsByNameIgnoringCase) {
    // The object is shared through a DispatchPtr, and copying the Variant gives one that compares
    // equal to it.
    Variant obj(DispatchPtr(std::make_shared<Echo>()));
    // Names are looked up without regard to case, as "twice", "FILL" and "value" show.
    EXPECT_EQ(OleCall(obj, "twice", {21}).AsInteger(), 42);
    Variant holder;
    // ByRef lets Fill's write to its argument reach holder.
    EXPECT_TRUE(OleCall(obj, "FILL", {OleArg::ByRef(holder)}).AsBoolean());
    EXPECT_EQ(holder.AsString(), "filled");
    OleSet(obj, "Value", 5);
    EXPECT_EQ(OleGet(obj, "value").AsInteger(), 5);
    // An unknown name raises an error, and so does a call on an Empty Variant.
    EXPECT_THROW(OleCall(obj, "Missing"), EOleError);
    EXPECT_THROW(OleCall(Variant(), "Twice", {1}), EOleError);
    Variant copy = obj;
    EXPECT_TRUE(copy == obj);
}
