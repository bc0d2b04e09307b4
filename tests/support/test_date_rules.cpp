// Date-rule descriptors: reading them, finding a component's rule, and shifting a date by one side.
#include "support/DateRules.h"

#include "classes/Classes.h"
#include "core/Exceptions.h"
#include "support/LibStrs.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace kvx;

namespace {

std::string Descriptor(std::initializer_list<const char*> fields) {
    std::string text;
    for (const char* f : fields) {
        if (!text.empty()) text += ETX;
        text += f;
    }
    return text;
}

TEST(DateRules, SingleAndRangeDescriptorsAreReadByField) {
    const TDateRule single = ReadDateRule(Descriptor({"1", "edDate", "Y", "-1", "1", "2", "0", "D", "4"}));
    EXPECT_FALSE(single.Range);
    EXPECT_EQ(single.Name, "edDate");
    EXPECT_TRUE(single.Begin.Active);
    EXPECT_EQ(single.Begin.N + single.Begin.Unit + single.Begin.Op + single.Begin.M, "-1120");
    EXPECT_EQ(single.Granularity, "D");

    const TDateRule range =
        ReadDateRule(Descriptor({"0", "sp02", "Y", "0", "0", "1", "0", "N", "3", "1", "0", "-2", "M"}));
    EXPECT_TRUE(range.Range);
    EXPECT_TRUE(range.Begin.Active);
    EXPECT_FALSE(range.End.Active);
    EXPECT_EQ(range.End.N + "|" + range.End.Unit + "|" + range.End.Op + "|" + range.End.M, "3|1|0|-2");
    EXPECT_EQ(range.Granularity, "M");

    // Short and foreign descriptors read as empty fields; only "0" makes a range.
    const TDateRule shortRule = ReadDateRule("7");
    EXPECT_FALSE(shortRule.Range);
    EXPECT_EQ(shortRule.Name, "");
    EXPECT_FALSE(shortRule.Begin.Active);
}

TEST(DateRules, TheFirstRuleOfANameCounts) {
    rt::TStringList rules;
    rules.Add(Descriptor({"1", "edA", "Y", "1", "0", "0", "0", "D"}));
    rules.Add(Descriptor({"1", "edDate", "Y", "2", "0", "0", "0", "D"}));
    rules.Add(Descriptor({"1", "edDate", "Y", "3", "0", "0", "0", "D"}));
    TDateRule rule;
    ASSERT_TRUE(FindDateRule(rules, "edDate", rule));
    EXPECT_EQ(rule.Begin.N, "2");
    EXPECT_FALSE(FindDateRule(rules, "edDat", rule)); // the name field must match whole
    EXPECT_FALSE(FindDateRule(rules, "EDA", rule));
}

TEST(DateRules, ASideShiftsOnlyWhenTickedAndNotTheIdentity) {
    const struct {
        const char* Date;
        std::initializer_list<const char*> Side; // flag, N, unit, op, M
        const char* Expected;
    } cases[] = {
        {"20261209", {"Y", "0", "1", "1", "0"}, "20261201"}, // months, first day
        {"20261209", {"N", "0", "1", "1", "0"}, "20261209"}, // not ticked
        {"20261209", {"Y", "0", "1", "0", "0"}, "20261209"}, // N, operation and M all "0"
        {"20261209", {"Y", "0", "0", "1", "0"}, "20261206"}, // Sunday of the week
        {"20261209", {"Y", "0", "0", "2", "0"}, "20261212"}, // Saturday of the week
        {"", {"Y", "0", "1", "1", "0"}, ""},                 // a blank date stays blank
        {"202612", {"Y", "-12", "0", "2", "5"}, "202512"},   // a year-month
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Date);
        const TDateRule rule = ReadDateRule(Descriptor({"1", "x"}) + ETX + Descriptor(c.Side));
        EXPECT_EQ(ShiftByRule(c.Date, rule.Begin), c.Expected);
    }
    const TDateRule bad = ReadDateRule(Descriptor({"1", "x", "Y", "one", "1", "0", "0"}));
    EXPECT_THROW(ShiftByRule("20261209", bad.Begin), rt::EConvertError);
    const TDateRule notADate = ReadDateRule(Descriptor({"1", "x", "Y", "1", "1", "0", "0"}));
    EXPECT_THROW(ShiftByRule("2024/ab/05", notADate.Begin), rt::EConvertError);
}

} // namespace
