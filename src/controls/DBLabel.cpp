/*
 * Implements the attached label: its published properties, a check that keeps two attached labels
 * under one parent from describing the same control, and the re-layout that each setter and Loaded
 * run. Realign first looks up the caption through run-time properties (the control's DataSource,
 * that source's DataSet, then the field named by DataField and its display label), then moves the
 * label beside the control by Pos and Gap. Each step does nothing without a focus control or with
 * its own switch off.
 */
#include "controls/DBLabel.h"

#include "data/ClientDataSet.h"
#include "data/DB.h"
#include "data/SocketConnection.h"
#include "rtti/PropInfo.h"
#include "ui/Dialogs.h"

#include <algorithm>

namespace kvx {

using namespace rt;

KVRT_PUBLISHED(TDBLabel) {
    P.Property("FocusControl", &TDBLabel::FocusControl, &TDBLabel::SetFocusControl);
    P.Property("AutoAlign", &TDBLabel::AutoAlign, &TDBLabel::SetAutoAlign);
    P.Property("AutoCaption", &TDBLabel::AutoCaption, &TDBLabel::SetAutoCaption);
    P.Property("Gap", &TDBLabel::Gap, &TDBLabel::SetGap);
    P.Property("Pos", &TDBLabel::Pos, &TDBLabel::SetPos);
}

TDBLabel::TDBLabel(TComponent* AOwner) : TLabel(AOwner) {
    SetCaption(DBLabelDefaultCaption);
}

// Only the components owned by the parent are scanned. When another attached label already points
// at v, the error dialog shows and the old control stays. Clearing the control (null) skips the
// check.
void TDBLabel::SetFocusControl(TWinControl* v) {
    if (v == FocusControl()) return;
    if (v) {
        if (TWinControl* parent = Parent()) {
            for (int i = 0; i < parent->ComponentCount(); ++i) {
                auto* other = dynamic_cast<TDBLabel*>(parent->Components(i));
                if (!other || other == this || other->FocusControl() != v) continue;
                MessageDlg(DBLabelTwiceError, mtError, TMsgDlgButtons{mbOK});
                return;
            }
        }
    }
    TLabel::SetFocusControl(v);
    Realign();
}

void TDBLabel::SetAutoAlign(bool v) {
    FAutoAlign = v;
    Realign();
}

void TDBLabel::SetAutoCaption(bool v) {
    FAutoCaption = v;
    Realign();
}

void TDBLabel::SetGap(int v) {
    // 300 becomes 255, -3 becomes 0.
    FGap = std::clamp(v, 0, 255); // a byte
    Realign();
}

void TDBLabel::SetPos(TPos v) {
    FPos = v;
    Realign();
}

void TDBLabel::Loaded() {
    TLabel::Loaded();
    Realign();
}

void TDBLabel::Realign() {
    UpdateCaption();
    UpdatePlace();
}

void TDBLabel::UpdateCaption() {
    TWinControl* c = FocusControl();
    if (!c || !FAutoCaption) return;
    try {
        // Properties are found by name, so any control publishing DataSource and DataField
        // qualifies. Only a TClientDataSet counts, and an unknown field name leaves the caption as
        // it is.
        if (!GetPropInfo(c, "DataSource") || !GetPropInfo(c, "DataField")) return;
        TObject* source = GetObjectProp(c, "DataSource");
        if (!source || !GetPropInfo(source, "DataSet")) return;
        auto* dataSet = dynamic_cast<TClientDataSet*>(GetObjectProp(source, "DataSet"));
        if (!dataSet) return;
        if (TField* field = dataSet->FindField(GetStrProp(c, "DataField"))) SetCaption(field->DisplayLabel());
    } catch (const std::exception&) {
        // The caption stays as it was.
    }
}

void TDBLabel::UpdatePlace() {
    TWinControl* c = FocusControl();
    if (!c || !FAutoAlign) return;
    const int L = c->Left(), T = c->Top(), W = c->Width(), H = c->Height();
    const int w = Width(), h = Height();
    // For the side positions the label is centred on the control, or top-aligned when both are
    // equally high. Example: T=40, H=21, h=13 gives 40+10-6=44.
    const int sideTop = std::max(0, h == H ? T : T + H / 2 - h / 2);
    int left = L, top = T;
    switch (FPos) {
    // Each case keeps the label's own size and clamps at 0. Example: T=40, h=13, Gap=4 places it
    // at top 23; psLeft with L=100, w=50 gives left 46.
    case psTop:
        top = std::max(0, T - h - FGap);
        break;
    case psLeft:
        top = sideTop;
        left = std::max(0, L - w - FGap);
        break;
    case psRight:
        top = sideTop;
        left = std::max(0, L + W + FGap);
        break;
    case psBottom:
        top = std::max(0, T + H + FGap);
        break;
    }
    SetBounds(left, top, w, h);
}

} // namespace kvx
