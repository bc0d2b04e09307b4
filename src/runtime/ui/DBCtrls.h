#pragma once
// Data-aware controls: an edit showing and editing one field of a dataset through a data source
// (data/DB.h).
#include "data/DB.h"
#include "ui/StdCtrls.h"

#include <memory>
#include <string>

namespace rt {

// What makes an edit data-aware, for any edit class: the edit keeps one and calls it from its
// overrides (see TDBEdit). While a data source is assigned, the edit shows the field's DisplayText
// (its Text while the edit has the focus), or nothing without an open dataset or such a field;
// typing, Backspace and Delete first put the dataset in edit state (AutoEdit) and are refused with a
// beep when it cannot be edited; Escape shows the field's value again; leaving the edit writes a
// changed text to the field (SetText, so the field's conversions and OnSetText apply) and a text the
// field refuses keeps the focus and raises. Without a data source the edit is a plain edit.
class TEditDataBinding {
public:
    explicit TEditDataBinding(TCustomEdit* edit);
    TEditDataBinding(const TEditDataBinding&) = delete;
    TEditDataBinding& operator=(const TEditDataBinding&) = delete;

    TFieldDataLink& Link() { return FLink; }
    TDataSource* DataSource() const { return FLink.DataSource(); }
    void SetDataSource(TDataSource* v) { FLink.SetDataSource(v); }
    const std::string& DataField() const { return FLink.FieldName(); }
    void SetDataField(const std::string& v) { FLink.SetFieldName(v); }
    TField* Field() const { return FLink.Field(); }
    bool Bound() const { return FLink.DataSource() != nullptr; }

    // Calls from the edit: whether typing may change the text now; a key press (Escape and Backspace
    // handled here; key 0 when swallowed); a key down (Delete); the text changed; focus in and out.
    bool CanChange();
    void KeyPress(TKeyChar& key);
    void KeyDown(Word& key);
    void Changed();
    void Enter();
    void Exit();

private:
    void ShowField();
    TCustomEdit* FEdit;
    TFieldDataLink FLink;
    bool FShowing = false;
    bool FFocused = false;
};

// The platform's data-aware edit: an edit with DataSource and DataField.
class TDBEdit : public TEdit {
    KVRT_CLASS(TDBEdit, TEdit)
public:
    explicit TDBEdit(TComponent* AOwner);
    ~TDBEdit() override;

    TDataSource* DataSource() const { return FBinding->DataSource(); }
    void SetDataSource(TDataSource* v) { FBinding->SetDataSource(v); }
    std::string DataField() const { return FBinding->DataField(); }
    void SetDataField(const std::string& v) { FBinding->SetDataField(v); }
    TField* Field() const { return FBinding->Field(); }

protected:
    bool CanInsert(const std::string& text) const override;
    void DefaultKeyPress(TKeyChar& key) override;
    void DefaultKeyDown(Word& key, TShiftState shift) override;
    void Change() override;
    void DoEnter() override;
    void DoExit() override;

private:
    std::unique_ptr<TEditDataBinding> FBinding;
};

} // namespace rt
