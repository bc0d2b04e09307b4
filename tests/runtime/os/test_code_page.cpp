#include "os/CodePage.h"

#include "classes/Classes.h"
#include "core/AnsiCollation.h"
#include "core/SysUtils.h"

#include "runtime/os/OsTestSupport.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace rt {
namespace {

using testing::Bytes;
using testing::ScopedACP;

struct RoundTrip {
    const char* Text;
    const char16_t* Wide;
    int CodePage;
    const char* Hex;
};

class CodePageRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CodePageRoundTrip, EncodesAndDecodesBothTextKinds) {
    const RoundTrip& c = GetParam();
    std::string bytes = Bytes(c.Hex);
    EXPECT_EQ(Utf8ToCodePage(c.Text, c.CodePage), bytes);
    EXPECT_EQ(WideToCodePage(c.Wide, c.CodePage), bytes);
    EXPECT_EQ(CodePageToUtf8(bytes, c.CodePage), c.Text);
    EXPECT_EQ(CodePageToWide(bytes, c.CodePage), c.Wide);
}

INSTANTIATE_TEST_SUITE_P(Texts, CodePageRoundTrip,
                         ::testing::Values(RoundTrip{"简体中文", u"简体中文", 936, "bcf2cce5d6d0cec4"},
                                           RoundTrip{"繁體中文", u"繁體中文", 950, "c163c5e9a4a4a4e5"},
                                           RoundTrip{"Report 1", u"Report 1", 437, "5265706f72742031"},
                                           RoundTrip{"\u00e9\u00fc", u"\u00e9\u00fc", 437, "8281"},
                                           RoundTrip{"\u00e9\u20ac", u"\u00e9\u20ac", 1252, "e980"},
                                           RoundTrip{"中", u"中", 65001, "e4b8ad"}));

TEST(CodePage, CharactersTheCodePageLacksBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToCodePage("A中B", 437), "A?B");
    EXPECT_EQ(Utf8ToCodePage("简", 950), "?"); // simplified only
    // A character outside the basic plane is one character, so one "?".
    EXPECT_EQ(WideToCodePage(u"x\U0001F600y", 936), "x?y");
    EXPECT_EQ(Utf8ToCodePage("x\U0001F600y", 936), "x?y");
}

TEST(CodePage, InvalidInputIsReplacedAndConversionGoesOn) {
    struct Case {
        std::string Bytes;
        int CodePage;
        std::string Utf8;
    } cases[] = {
        {"\xD6", 936, "?"}, // lead byte cut off at the end
        {"a\xFF"
         "b",
         936, "a?b"}, // not a GBK byte
        {"\xA4\xA4\xFF", 950, "中?"},
        {"", 936, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CodePageToUtf8(c.Bytes, c.CodePage), c.Utf8) << c.Bytes;
    EXPECT_EQ(Utf8ToCodePage("a\xC3(b", 936), "a?(b"); // broken UTF-8 sequence
    EXPECT_EQ(WideToCodePage(std::u16string(u"a") + char16_t(0xD800) + u"b", 936), "a?b"); // lone surrogate
    EXPECT_EQ(WideToCodePage(std::u16string(u"a") + char16_t(0xD800), 936), "a?");
}

TEST(CodePage, ByteLengthCountsBytesInTheCodePage) {
    EXPECT_EQ(ByteLength("中文ab", 936), 6u);
    EXPECT_EQ(ByteLength("繁體", 950), 4u);
    EXPECT_EQ(ByteLength("中文", 65001), 6u);
    EXPECT_EQ(ByteLength("中文", 437), 2u); // each becomes "?"
    EXPECT_EQ(ByteLength("", 936), 0u);
}

TEST(CodePage, UnknownCodePageFallsBackToTheSystemCodePage) {
    EXPECT_FALSE(IsValidCodePage(12345));
    EXPECT_FALSE(IsValidCodePage(-5));
    EXPECT_FALSE(IsValidCodePage(CP_ACP));
    EXPECT_TRUE(IsValidCodePage(936));
    EXPECT_TRUE(IsValidCodePage(950));
    {
        ScopedACP acp(936);
        EXPECT_EQ(ResolveCodePage(12345), 936);
        EXPECT_EQ(Utf8ToCodePage("中文", 12345), Bytes("d6d0cec4"));
        EXPECT_EQ(Utf8ToCodePage("中文", CP_ACP), Bytes("d6d0cec4"));
    }
    {
        ScopedACP acp(1252);
        EXPECT_EQ(Utf8ToCodePage("中文", 12345), "??");
    }
    {
        ScopedACP acp(77777); // an unusable system code page ends at 1252
        EXPECT_EQ(ResolveCodePage(12345), 1252);
    }
}

// The Ansi comparisons, and so every sorted list, follow the bytes of the system code page: GBK orders
// its common characters by reading (丙 B1FB, 甲 BCD7, 乙 D2D2), Big5 by strokes (乙 A441, 丙 A4FE, 甲
// A5D2); code point order gives 丙 乙 甲.
TEST(CodePage, AnsiComparisonsFollowTheSystemCodePage) {
    struct Case {
        int CodePage;
        const char* A;
        const char* B;
        int Sign; // of AnsiCompareStr(A, B) and AnsiCompareText(A, B)
    };
    const Case cases[] = {
        {936, "甲", "乙", -1},   {936, "甲方案", "乙", -1},
        {936, "a甲", "A乙", -1}, // Text folds the case first; Str orders 'A' before 'a' below
        {936, "乙", "乙", 0},    {936, "z", "甲", -1}, // ASCII before every double-byte character
        {950, "甲", "乙", 1},    {65001, "甲", "乙", 1},
        {1252, "甲", "乙", 1}, // neither exists there: both read "?", code points decide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.CodePage) + " " + c.A + " " + c.B);
        ScopedACP acp(c.CodePage);
        auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
        EXPECT_EQ(sign(AnsiCompareText(c.A, c.B)), c.Sign);
        EXPECT_EQ(sign(AnsiCompareText(c.B, c.A)), -c.Sign);
        if (std::string_view(c.A) != "a甲") {
            EXPECT_EQ(sign(AnsiCompareStr(c.A, c.B)), c.Sign);
        }
    }
    ScopedACP acp(936);
    EXPECT_LT(AnsiCompareStr("A乙", "a甲"), 0);
    EXPECT_TRUE(AnsiSameText("Ä甲", "ä甲"));
    EXPECT_NE(AnsiCompareStr("\xFF", "\xFE"), 0); // unconvertible bytes still give a total order

    TStringList list;
    list.SetText("乙\n丙\n甲\n");
    list.SetSorted(true);
    EXPECT_EQ(list.CommaText(), "丙,甲,乙");
}

// A sorted list orders and finds its texts as AnsiCompareText (AnsiCompareStr when case counts) does,
// under every code page, with mixed scripts, case pairs, characters that fold to ASCII and stray bytes.
TEST(CodePage, SortedListsOrderAndFindAsTheAnsiComparisons) {
    const std::vector<std::string> texts = {
        "乙",
        "丙",
        "甲",
        "甲方案",
        "Apple",
        "apple",
        "APPLE",
        "z",
        "a甲",
        "A乙",
        "\xFF",
        "\xFE",
        "Ä甲",
        "ä甲",
        "",
        "K",
        "\u212A",
        "k乙",
        "b",
        "甲\xFF"
        "a",
        "Straße",
        "STRASSE",
        "ß",
        "é",
        "E",
        "丙2",
        "丙10",
        "\u00B5",
        "\u03BC",
    };
    for (const int codePage : {936, 950, 1252}) {
        for (const bool caseSensitive : {false, true}) {
            SCOPED_TRACE(std::to_string(codePage) + (caseSensitive ? " case-sensitive" : " ignoring case"));
            ScopedACP acp(codePage);
            auto compare = [&](const std::string& a, const std::string& b) {
                return caseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
            };
            std::vector<std::string> expected = texts;
            std::stable_sort(expected.begin(), expected.end(),
                             [&](const std::string& a, const std::string& b) { return compare(a, b) < 0; });

            TStringList sorted; // by Sort
            sorted.SetCaseSensitive(caseSensitive);
            for (const std::string& t : texts) sorted.Add(t);
            sorted.SetSorted(true);
            TStringList added; // each text added to a sorted list
            added.SetCaseSensitive(caseSensitive);
            added.SetSorted(true);
            added.SetDuplicates(dupAccept);
            for (const std::string& t : texts) added.Add(t);
            for (const TStringList* list : {&sorted, &added}) {
                ASSERT_EQ(list->Count(), static_cast<int>(texts.size()));
                for (int i = 0; i + 1 < list->Count(); ++i)
                    EXPECT_LE(compare((*list)[i], (*list)[i + 1]), 0)
                        << (*list)[i] << " | " << (*list)[i + 1];
                for (const std::string& t : texts) {
                    int index = -1;
                    EXPECT_TRUE(list->Find(t, index)) << t;
                    const auto lowest =
                        std::find_if(expected.begin(), expected.end(),
                                     [&](const std::string& e) { return compare(e, t) == 0; });
                    EXPECT_EQ(index, lowest - expected.begin()) << t;
                }
            }
            EXPECT_EQ(sorted.CommaText(), [&] {
                TStringList e;
                for (const std::string& t : expected) e.Add(t);
                return e.CommaText();
            }());
        }
    }
}

// The keys a list keeps are retaken when the code page, the case rule or a text changes.
TEST(CodePage, SortedListsFollowChangesOfTheirTextsAndTheCodePage) {
    TStringList list;
    list.SetText("乙\n丙\n甲\n");
    {
        ScopedACP acp(936);
        list.Sort();
        EXPECT_EQ(list.CommaText(), "丙,甲,乙");
    }
    {
        ScopedACP acp(950);
        list.Sort();
        EXPECT_EQ(list.CommaText(), "乙,丙,甲");
        list.Put(0, "甲甲"); // after 甲 only when the new text is compared
        list.Sort();
        EXPECT_EQ(list.CommaText(), "丙,甲,甲甲");
        int index = -1;
        EXPECT_TRUE(list.Find("甲甲", index));
        EXPECT_EQ(index, 2);
    }
    ScopedACP acp(936);
    list.SetSorted(true);
    list.Add("乙");
    EXPECT_EQ(list.CommaText(), "丙,甲,甲甲,乙");
    list.SetCaseSensitive(true);
    list.Add("A");
    list.Add("a");
    EXPECT_EQ(list.CommaText(), "A,a,丙,甲,甲甲,乙");
}

// Sorting converts each text once and a search converts the text searched for once, however long the
// list: the collation is wrapped to count its conversions.
std::atomic<int> gConversions{0};
TAnsiCollationKey gWrapped = nullptr;
std::string CountedKey(std::string_view utf8) {
    ++gConversions;
    return gWrapped(utf8);
}

TEST(CodePage, SortedListsConvertEachTextOnce) {
    ScopedACP acp(936);
    TAnsiCollationPage page = nullptr;
    gWrapped = InstalledAnsiCollation(&page);
    ASSERT_NE(gWrapped, nullptr);
    SetAnsiCollation(&CountedKey, page);
    struct Restore {
        TAnsiCollationPage Page;
        ~Restore() { SetAnsiCollation(gWrapped, Page); }
    } restore{page};

    const char* const words[] = {"甲", "乙", "丙", "丁", "方案", "条件"};
    constexpr int N = 1000;
    for (const bool caseSensitive : {false, true}) {
        TStringList list;
        list.SetCaseSensitive(caseSensitive);
        for (int i = 0; i < N; ++i) list.Add(words[(i * 7) % 6] + std::to_string((i * 7919) % N));
        gConversions = 0;
        list.SetSorted(true);
        EXPECT_EQ(gConversions, N);
        gConversions = 0;
        int index = -1;
        EXPECT_TRUE(list.Find(list[N / 2], index));
        const int added = list.Add("戊");
        EXPECT_EQ(list.IndexOf("戊"), added);
        EXPECT_EQ(gConversions, 3);
    }
}

TEST(CodePage, ValidUtf8IsStrict) {
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("ascii 中文 \U0001F600"));
    for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8", "\x80", "\xFF"})
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
}

TEST(CodePage, TextFileDecodingFollowsMarkThenUtf8ThenLegacyCodePages) {
    const std::string gb = Bytes("c5e4d6c3");   // 配置 in GBK
    const std::string big5 = Bytes("b35da977"); // 設定 in BIG5
    EXPECT_EQ(TextFileToUtf8("\xEF\xBB\xBF"
                             "a=中"),
              "a=中");
    EXPECT_EQ(TextFileToUtf8("\xFF\xFE" + testing::Utf16LEBytes(u"a=中")), "a=中");
    EXPECT_EQ(TextFileToUtf8("a=中"), "a=中");
    {
        ScopedACP acp(1252); // not a Chinese system: GBK is tried first
        EXPECT_EQ(TextFileToUtf8(gb), "配置");
    }
    {
        ScopedACP acp(950);
        EXPECT_EQ(TextFileToUtf8(big5), "設定");
    }
    EXPECT_EQ(TextFileToUtf8(big5, 950), "設定");
}

} // namespace
} // namespace rt
