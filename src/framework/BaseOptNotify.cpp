// Completion notification on the job form: who is told when the job is done.
#include "BaseOpt.h"

#include "controls/F2Button.h"
#include "controls/QvEdits.h"
#include "controls/StateControls.h"
#include "kvx/Edition.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Mask.h"
#include "ui/StdCtrls.h"

#include "framework/QvNotify.h"

namespace kvx {

namespace {

// The first value of the first row of a SimpleSQL answer; false when the answer holds no row.
[[maybe_unused]] bool FirstValue(const rt::Variant& Rows, std::string& Value) {
    if (!Rows.IsArray() || rt::VarArrayDimCount(Rows) != 1) return false;
    const int lo = rt::VarArrayLowBound(Rows, 1);
    if (rt::VarArrayHighBound(Rows, 1) < lo) return false;
    const rt::Variant row = Rows[lo];
    if (!row.IsArray()) {
        Value = rt::VarToStr(row);
        return true;
    }
    if (rt::VarArrayDimCount(row) != 1 || rt::VarArrayHighBound(row, 1) < rt::VarArrayLowBound(row, 1))
        return false;
    Value = rt::VarToStr(row[rt::VarArrayLowBound(row, 1)]);
    return true;
}

} // namespace

// The earlier edition has neither the controls nor the dialogs: its resource binds neither handler.
void TfrmBaseOpt::chkNotifyClick(rt::TObject*) {
    if constexpr (edition::Notification) {
        if (!chkNotify) return;
        const bool ticked = chkNotify->Checked();
        if (btnNotify) btnNotify->SetEnabled(ticked);
        if (ticked && FNotifyXml.empty()) FNotifyXml = DefaultRecipientXml(FUserID);
    }
}

void TfrmBaseOpt::btnNotifyClick(rt::TObject*) {
    if constexpr (edition::Notification) {
        // The settings are read again each time: an administrator may have changed them meanwhile.
        const auto setting = [this](const char* Statement, std::string& Value) {
            rt::Variant rows;
            try {
                GetCounterValue("SimpleSQL", rt::VarArrayOf({rt::Variant(Statement), rt::Variant("MA003")}),
                                rows);
            } catch (const rt::Exception&) {
                return; // the setting keeps its value
            }
            std::string value;
            if (FirstValue(rows, value)) Value = value;
        };
        setting("SELECT MA003 FROM KVXINTMA WHERE MA001='StartupPortal' ", FStartupPortal);
        setting("SELECT MA003 FROM KVXINTMA WHERE MA001='Portal WS' ", FPortalWsUrl);
        FNotifyXml = ShowNotifyDialog(this, FNotifyXml, FStartupPortal, FPortalWsUrl);
    }
}

} // namespace kvx
