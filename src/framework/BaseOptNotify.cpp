// Completion notification on the job form: who is told when the job is done.
#include "BaseOpt.h"

#include "controls/F2Button.h"
#include "controls/QvEdits.h"
#include "controls/StateControls.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Mask.h"
#include "ui/StdCtrls.h"

namespace kvx {

void TfrmBaseOpt::chkNotifyClick(rt::TObject*) {}

void TfrmBaseOpt::btnNotifyClick(rt::TObject*) {}

} // namespace kvx
