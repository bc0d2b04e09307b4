#pragma once
// The job form's job array, composed for the base form: the condition texts, the condition values and
// the environment entries, each asked of the form's overridable operations (which derived forms extend)
// and checked for its full size and no blank entry before the array is put together by the job writer
// (support/Job.h). The builder keeps no state: the counts and the arrays live in the form.
#include "core/Variant.h"

namespace kvx {

class TfrmBaseGene;

class TJobBuilder {
public:
    explicit TJobBuilder(TfrmBaseGene& Form) : FForm(Form) {}

    // The job array [environment, texts, values]; false (with the message shown) when the form's counts
    // are unset or an operation leaves its array short or with a blank entry.
    bool Build(rt::Variant& Job) const;
    // Environment entries 1..9: the program, the counts, company, user, database, the moment now, the
    // server component and the report kind.
    void WriteBaseEnv(rt::Variant& Env) const;
    // The print-date entry, the last of the form's own conditions: its caption and its value.
    rt::Variant PrintDateText() const;
    rt::Variant PrintDateValue() const;

private:
    // Values must come back with Count elements and none of them blank; else the warning naming the
    // array (the language text Key of the base form, Fallback without one).
    bool Complete(const rt::Variant& Values, int Count, const char* Key, const char* Fallback) const;

    TfrmBaseGene& FForm;
};

} // namespace kvx
