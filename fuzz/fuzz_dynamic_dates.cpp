// Fuzzes dynamic-date descriptors, as a server or an old job may hand them back: loading each into the
// rule editor and applying them all to a job's condition values for a run date. Input: the first line is
// the run date, every further line a descriptor. Loading must never raise and must leave a descriptor of
// its kind's length with readable numbers; applying gives the values or the empty text, never a crash.
#include "framework/DateRuleEditor.h"

#include "classes/Classes.h"
#include "controls/StateControls.h"
#include "core/SysUtils.h"
#include "support/LibStrs.h"
#include "ui/ExtCtrls.h"
#include "ui/Spin.h"
#include "ui/StdCtrls.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

template <class T> T* Make(std::vector<rt::TOwnedPtr<rt::TComponent>>& Owned) {
    T* c = rt::New<T>(nullptr);
    Owned.emplace_back(c);
    return c;
}

kvx::TDateRuleSideControls Side(std::vector<rt::TOwnedPtr<rt::TComponent>>& Owned) {
    kvx::TDateRuleSideControls s;
    s.Check = Make<kvx::TBitCheckBox>(Owned);
    s.N = Make<rt::TSpinEdit>(Owned);
    s.N->SetMinValue(-99);
    s.N->SetMaxValue(99);
    s.Unit = Make<rt::TComboBox>(Owned);
    s.Unit->Items()->SetText("weeks\nmonths");
    s.Op = Make<rt::TComboBox>(Owned);
    s.Op->Items()->SetText("add\nfirst\nlast");
    s.M = Make<rt::TSpinEdit>(Owned);
    s.M->SetMinValue(-999);
    s.M->SetMaxValue(999);
    return s;
}

bool IsNumber(const std::string& Text, int Low, int High) {
    int32_t v = 0;
    return rt::TryStrToInt(Text, v) && v >= Low && v <= High;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string rest(reinterpret_cast<const char*>(data), size);
    const std::string runDate = kvx::CutToken(rest, "\n");
    rt::TStringList rules;
    rules.SetText(rest);

    std::vector<rt::TOwnedPtr<rt::TComponent>> owned;
    kvx::TDateRuleControls c;
    c.Group = Make<rt::TGroupBox>(owned);
    c.Condition = Make<rt::TComboBox>(owned);
    c.RangePanel = Make<rt::TPanel>(owned);
    c.Begin = Side(owned);
    c.End = Side(owned);
    c.SinglePanel = Make<rt::TPanel>(owned);
    c.Single = Side(owned);

    // Applying them as they came, with whatever index they carry.
    rt::Variant list = rt::VarArrayCreate({0, rules.Count()});
    list[0] = rt::Variant(rules.Count());
    for (int i = 0; i < rules.Count(); ++i) list[i + 1] = rt::Variant(rules.Get(i));
    const rt::Variant values = rt::VarArrayOf(
        {rt::Variant(""), rt::Variant("20261209"),
         rt::VarArrayOf(
             {rt::Variant(std::string(1, kvx::EOT)), rt::Variant("20261201"), rt::Variant("20261231")}),
         rt::VarArrayOf({rt::Variant(std::string(1, kvx::ENQ)), rt::VarArrayOf({rt::Variant("20261201")})}),
         rt::Variant("x")});
    const rt::Variant applied =
        kvx::ApplyDynamicDates(rt::VarArrayOf({rt::Variant(0), values, rt::Variant(), list}), runDate);
    if (!applied.IsArray() && rt::VarToStr(applied) != "") std::abort();

    // Loading each into the editor.
    bool editing = false;
    kvx::TDateRuleEditor editor(c, &rules, editing);
    for (int i = 0; i < rules.Count(); ++i) c.Condition->Items()->Add("item");
    const char etx[] = {kvx::ETX, 0};
    for (int i = 0; i < rules.Count(); ++i) {
        c.Condition->SetItemIndex(i);
        editor.Load();
        const std::string d = rules.Get(i);
        const bool range = kvx::GetField(d, etx, 1) == "0";
        if (kvx::FieldCount(d, etx) != (range ? 13 : 8)) std::abort();
        for (int from : range ? std::vector<int>{3, 8} : std::vector<int>{3}) {
            const std::string flag = kvx::GetField(d, etx, from);
            if ((flag != "Y" && flag != "N") || !IsNumber(kvx::GetField(d, etx, from + 1), -99, 99) ||
                !IsNumber(kvx::GetField(d, etx, from + 2), 0, 1) ||
                !IsNumber(kvx::GetField(d, etx, from + 3), 0, 2) ||
                !IsNumber(kvx::GetField(d, etx, from + 4), -999, 999))
                std::abort();
        }
        if (c.RangePanel->Visible() != range || c.SinglePanel->Visible() == range) std::abort();
    }
    return 0;
}
