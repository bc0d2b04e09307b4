/*
 * Connects an edit control to one dataset field: TEditDataBinding owns the field link, shows the
 * field's text in the edit and writes the edit's text back on leaving, and TDBEdit forwards its
 * key, change and focus overrides to the binding before the inherited behaviour runs. The link's
 * data-change callback redraws the field, and its update callback copies the edit text into the
 * field through SetText. FShowing marks text the binding sets itself, so it is not taken as a user
 * change. FFocused chooses the field's Text over its DisplayText while the edit has the focus.
 */
#include "ui/DBCtrls.h"

#include "ui/Backend.h"
#include "ui/Forms.h"

namespace rt {

TEditDataBinding::TEditDataBinding(TCustomEdit* edit) : FEdit(edit), FLink(edit) {
    FLink.OnDataChange = [this] { ShowField(); };
    FLink.OnUpdateData = [this] { FLink.Field()->SetText(FEdit->Text()); };
}

void TEditDataBinding::ShowField() {
    if (!Bound()) return;
    std::string text;
    if (TField* field = FLink.Field()) text = FFocused ? field->Text() : field->DisplayText();
    // FShowing is raised around SetText so that Changed, if it is reached while the binding sets
    // the text, does not mark the link modified; the flag is lowered again even when SetText
    // throws.
    FShowing = true;
    try {
        FEdit->SetText(text);
    } catch (...) {
        FShowing = false;
        throw;
    }
    FShowing = false;
}

bool TEditDataBinding::CanChange() {
    // An unbound edit may always change; a bound one asks the link to put the dataset in edit
    // state, and a false answer refuses the change.
    return !Bound() || FLink.Edit();
}

void TEditDataBinding::KeyPress(TKeyChar& key) {
    if (!Bound()) return;
    if (key == VK_ESCAPE) {
        FLink.Reset();
        FEdit->SelectAll();
        key = 0;
    } else if (key == VK_BACK && !CanChange()) {
        Backend().Beep();
        key = 0;
    }
}

void TEditDataBinding::KeyDown(Word& key) {
    if (Bound() && key == VK_DELETE && !CanChange()) {
        Backend().Beep();
        key = 0;
    }
}

void TEditDataBinding::Changed() {
    if (Bound() && !FShowing) FLink.SetModified();
}

void TEditDataBinding::Enter() {
    if (!Bound()) return;
    FFocused = true;
    if (!FLink.Modified()) ShowField();
}

void TEditDataBinding::Exit() {
    if (!Bound()) return;
    try {
        FLink.UpdateRecord();
    } catch (...) {
        // When the field refuses the text, the focus is kept on the edit only if its form is shown
        // and the edit can take the focus. The text is selected and the error propagates, so
        // FFocused stays true.
        if (TCustomForm* form = GetParentForm(FEdit); form && form->IsShown() && FEdit->CanFocus())
            form->KeepFocus(FEdit);
        FEdit->SelectAll();
        throw;
    }
    FFocused = false;
    if (!FLink.Modified()) ShowField();
}

// ---- TDBEdit ----

KVRT_PUBLISHED(TDBEdit) {
    P.Property("DataField", &TDBEdit::DataField, &TDBEdit::SetDataField);
    P.Property("DataSource", &TDBEdit::DataSource, &TDBEdit::SetDataSource);
}

TDBEdit::TDBEdit(TComponent* AOwner) : TEdit(AOwner), FBinding(std::make_unique<TEditDataBinding>(this)) {}

TDBEdit::~TDBEdit() = default;

bool TDBEdit::CanInsert(const std::string& text) const {
    return FBinding->CanChange() && TEdit::CanInsert(text);
}

void TDBEdit::DefaultKeyPress(TKeyChar& key) {
    FBinding->KeyPress(key);
    // A key that the binding set to 0 is swallowed and never reaches the inherited handling.
    if (key) TEdit::DefaultKeyPress(key);
}

void TDBEdit::DefaultKeyDown(Word& key, TShiftState shift) {
    FBinding->KeyDown(key);
    if (key) TEdit::DefaultKeyDown(key, shift);
}

void TDBEdit::Change() {
    FBinding->Changed();
    TEdit::Change();
}

void TDBEdit::DoEnter() {
    FBinding->Enter();
    TEdit::DoEnter();
}

void TDBEdit::DoExit() {
    FBinding->Exit();
    TEdit::DoExit();
}

} // namespace rt
