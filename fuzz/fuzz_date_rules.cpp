// Fuzzes reading date-rule descriptors and applying them to a typed date. Input: the first byte picks
// the date style, the first line is the text of the date edit, every further line a rule descriptor.
// Applying a rule may refuse (EConvertError); it must never crash, and what it gives back must be a
// date text, empty, or (for a rule that leaves the date alone) the normalized text itself.
#include "framework/BaseGeneU.h"

#include "classes/Classes.h"
#include "core/Exceptions.h"
#include "support/DateRules.h"
#include "support/LibStrs.h"
#include "ui/StdCtrls.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int style = data[0] % 7;
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string typed = kvx::CutToken(rest, "\n");

    rt::TStringList rules;
    rules.SetText(rest);
    for (int i = 0; i < rules.Count(); ++i) {
        const kvx::TDateRule rule = kvx::ReadDateRule(rules.Get(i));
        try {
            kvx::ShiftByRule(kvx::NormalizeDate(typed, style, "/"), rule.Begin);
            kvx::ShiftByRule("20261209", rule.End);
        } catch (const rt::EConvertError&) {
        }
    }

    rt::TOwnedPtr<rt::TEdit> edit(rt::New<rt::TEdit>(nullptr));
    edit->SetName("edDate");
    edit->SetText(typed);
    std::string value = "untouched";
    try {
        kvx::ApplyDateRule(&rules, edit.get(), style, "/", value);
    } catch (const rt::EConvertError&) {
        return 0;
    }
    if (rules.Count() == 0 && value != "untouched") std::abort();
    kvx::TDateRule rule;
    const bool named = kvx::FindDateRule(rules, "edDate", rule);
    if (rules.Count() > 0 && !named && !value.empty()) std::abort();
    if (named && !rule.Range && (rule.Begin.Active && !rule.Begin.IsIdentity()) && !value.empty() &&
        value.size() != 8 && value.size() != 6)
        std::abort();
    return 0;
}
