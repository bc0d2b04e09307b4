#pragma once
// TfrmKtvr08: the option form of the production-receipt report. It adds the report's own conditions
// (receipt numbers as a range or a list, receipt-date and document-date ranges, factory, ordering,
// approval state, item kind), their look-ups and the factory check, and chooses the report layout by the
// ordering; the job options, schedule, report options and submission are inherited.
#include "framework/BaseRpt.h"

namespace rt {
class TComboBox;
class TEdit;
class TLabel;
class TTabSheet;
} // namespace rt

namespace kvx {

class TSelectPanel;
class TF2Button;
class TQvRadioGroup;

class TfrmKtvr08 : public TfrmBaseRpt {
    KVRT_CLASS(TfrmKtvr08, TfrmBaseRpt)
public:
    explicit TfrmKtvr08(rt::TComponent* AOwner);

    // The report's own conditions: the item-type condition exists in the current edition only.
    static int ReportConditionCount();

    void InitSettings() override;
    bool SetParams(const rt::Variant& Params) override;
    bool GetConditionInfo(rt::Variant& Values, int Count) override;
    bool GetConditionText(rt::Variant& Values, int Count) override;
    void AfterRestoreValue(rt::TComponent* Component, const std::string& Value) override;
    void F2KeyPressed(uint16_t Key, rt::TWinControl* Control) override;

    // Published components.
    TSelectPanel* sp01 = nullptr;
    TSelectPanel* sp02 = nullptr;
    TSelectPanel* sp05 = nullptr;
    rt::TLabel* lbl03 = nullptr;
    rt::TEdit* ed03 = nullptr;
    TF2Button* F2Button2 = nullptr;
    rt::TTabSheet* TabSheet1 = nullptr;
    TQvRadioGroup* rdg06 = nullptr;
    rt::TLabel* lbl04 = nullptr;
    rt::TComboBox* cbo04 = nullptr;
    rt::TLabel* lbl07 = nullptr;
    rt::TComboBox* cbo07 = nullptr;

    // Published handlers.
    void FormCreate(rt::TObject* Sender);
    void ed03Exit(rt::TObject* Sender);
    void btnOkClick(rt::TObject* Sender);

private:
    // The factory code of ed03 against the factories table: clears or sets the form's check flag.
    void CheckFactory();
    // True when Control is the begin or end edit of Panel (or, with List, its list view).
    static bool IsPanelPart(const TSelectPanel* Panel, const rt::TControl* Control, bool List);
};

} // namespace kvx
