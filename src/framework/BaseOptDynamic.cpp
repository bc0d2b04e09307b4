// The dynamic date fields of the job form: the rules that move a periodic job's date conditions with
// each run.
#include "BaseOpt.h"

#include "controls/F2Button.h"
#include "controls/QvEdits.h"
#include "controls/StateControls.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Mask.h"
#include "ui/StdCtrls.h"

namespace kvx {

void TfrmBaseOpt::cboconditionChange(rt::TObject*) {}

void TfrmBaseOpt::spChangeDate_BClick(rt::TObject*) {}

void TfrmBaseOpt::spChangeDate_EClick(rt::TObject*) {}

void TfrmBaseOpt::edChangeDateClick(rt::TObject*) {}

void TfrmBaseOpt::cboDay2Change(rt::TObject*) {}

void TfrmBaseOpt::cboDay_B2Change(rt::TObject*) {}

void TfrmBaseOpt::cboDay_E2Change(rt::TObject*) {}

void TfrmBaseOpt::seDay1Change(rt::TObject*) {}

void TfrmBaseOpt::seDay_B1Change(rt::TObject*) {}

void TfrmBaseOpt::seDay1Enter(rt::TObject*) {}

void TfrmBaseOpt::seDay_B1Enter(rt::TObject*) {}

void TfrmBaseOpt::seDay_B1Exit(rt::TObject*) {}

void TfrmBaseOpt::StoreDynamicField() {}

// Not built yet: the periodic page offers no dynamic date fields.
void TfrmBaseOpt::BuildDynamicDescriptors(const rt::Variant&) {}

rt::Variant TfrmBaseOpt::BuildDynamicFieldList(const rt::Variant&) {
    return rt::VarArrayOf({rt::Variant(0)});
}

} // namespace kvx
