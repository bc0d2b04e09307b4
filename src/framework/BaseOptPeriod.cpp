// The periodic page of the job form: cycle mode, run time, cycle range and the first run.
#include "BaseOpt.h"

#include "controls/F2Button.h"
#include "controls/QvEdits.h"
#include "controls/StateControls.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Mask.h"
#include "ui/StdCtrls.h"

namespace kvx {

void TfrmBaseOpt::btnPeriodClick(rt::TObject*) {}

void TfrmBaseOpt::pgOptionChange(rt::TObject*) {}

void TfrmBaseOpt::tsPeriodOptionShow(rt::TObject*) {}

void TfrmBaseOpt::rdoEverydayClick(rt::TObject*) {}

void TfrmBaseOpt::rdoEveryWeekClick(rt::TObject*) {}

void TfrmBaseOpt::rdoEveryMonthClick(rt::TObject*) {}

void TfrmBaseOpt::rdomonth_1Click(rt::TObject*) {}

void TfrmBaseOpt::rdomonth_2Click(rt::TObject*) {}

void TfrmBaseOpt::rbCycleRang_1Click(rt::TObject*) {}

void TfrmBaseOpt::rbCycleRang_2Click(rt::TObject*) {}

void TfrmBaseOpt::rbCycleRang_3Click(rt::TObject*) {}

void TfrmBaseOpt::meCycleRang_2Change(rt::TObject*) {}

void TfrmBaseOpt::meEndDateChange(rt::TObject*) {}

void TfrmBaseOpt::meEndDateExit(rt::TObject*) {}

void TfrmBaseOpt::meDayExit(rt::TObject*) {}

void TfrmBaseOpt::meMonth_DExit(rt::TObject*) {}

void TfrmBaseOpt::sePeriodHourExit(rt::TObject*) {}

void TfrmBaseOpt::rbEveryHourClick(rt::TObject*) {}

void TfrmBaseOpt::edEveryHourExit(rt::TObject*) {}

void TfrmBaseOpt::edEveryHourKeyPress(rt::TObject*, rt::TKeyChar&) {}

void TfrmBaseOpt::PreparePeriodPage() {}

void TfrmBaseOpt::BuildCycleSpec() {}

rt::Variant TfrmBaseOpt::BuildPeriodArray() {
    return rt::Variant();
}

} // namespace kvx
