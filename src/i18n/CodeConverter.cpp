/*
 * Converts texts between GB and BIG5 through a TTranslator, which is made only when the
 * user-interface mode is not 0, and applies that conversion to Variant values and to whole forms.
 * The code pages and the two modes are copied once from the server or client configuration when
 * the converter is constructed. Convert is the single entry point for values: ToUI and FromDB pass
 * the configured mode as the conversion type, while ToDB and FromUIValue pass its opposite, and
 * arrays recurse through ConvertArray down to ConvertText. ConvertForm visits the form's owned
 * components through ConvertComponent, which rewrites published texts, list lines, list views,
 * grid cells and fonts.
 */
#include "i18n/CodeConverter.h"

#include "config/MarshalINI.h"
#include "core/SysUtils.h"
#include "kvx/Edition.h"
#include "rtti/PropInfo.h"
#include "support/LibStrs.h"
#include "ui/ComCtrls.h"
#include "ui/Forms.h"
#include "ui/Graphics.h"
#include "ui/Grids.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace kvx {

using rt::Variant;

// SetDesignType only stores the value; the code pages and modes already read stay as they are,
// because LoadCodePages runs only in the constructor.
KVRT_PUBLISHED(TCodeConverter) {
    P.Property("DesignType", &TCodeConverter::DesignType, &TCodeConverter::SetDesignType);
}

// Delegates with dtClient, so a converter made with just an owner reads the client configuration.
TCodeConverter::TCodeConverter(rt::TComponent* AOwner) : TCodeConverter(AOwner, dtClient) {}

TCodeConverter::TCodeConverter(rt::TComponent* AOwner, TDesignType Type)
    : rt::TComponent(AOwner), FDesignType(Type) {
    LoadCodePages();
}

TCodeConverter::~TCodeConverter() = default;

void TCodeConverter::LoadCodePages() {
    // Both configuration kinds share TMarshalIniBase, so one lambda copies the five settings from
    // whichever one was read.
    auto copy = [this](const TMarshalIniBase& ini) {
        FSysCodePage = ini.SysCodePage;
        FUICodePage = ini.UICodePage;
        FDBCodePage = ini.DBCodePage;
        FUIConvertMode = ini.UIConvertMode;
        FDBConvertMode = ini.DBConvertMode;
    };
    if (FDesignType == dtServer) {
        const TMarshalIniS ini;
        copy(ini);
    } else {
        const TMarshalIniC ini;
        copy(ini);
    }
    // Without a translator, every conversion below returns its input unchanged, so mode 0 costs
    // nothing beyond reading the configuration.
    if (FUIConvertMode != 0) FTranslator = std::make_unique<TTranslator>();
}

// ---- Texts and values.

std::string TCodeConverter::ConvertText(int Type, const std::string& S) const {
    // An empty text comes back as it is without reaching the translator, and so does any Type
    // other than the two conversion types.
    if (!FTranslator || S.empty()) return S;
    if (Type == ctGBToBig5) return FTranslator->GBToBig5(S);
    if (Type == ctBig5ToGB) return FTranslator->Big5ToGB(S);
    return S;
}

// Copies Value and then overwrites elements in the copy. A one-dimensional array converts each
// element here: nested arrays recurse, and every other element is replaced by its converted
// VarToStr text. Otherwise the first two dimensions are walked cell by cell through Convert, which
// leaves empty and null cells as they are.
Variant TCodeConverter::ConvertArray(int Type, const Variant& Value) const {
    Variant result = Value;
    if (rt::VarArrayDimCount(Value) == 1) {
        for (int i = rt::VarArrayLowBound(Value, 1); i <= rt::VarArrayHighBound(Value, 1); ++i) {
            const Variant& element = Value[i];
            result[i] = rt::VarIsArray(element) ? ConvertArray(Type, element)
                                                : Variant(ConvertText(Type, rt::VarToStr(element)));
        }
        return result;
    }
    for (int i = rt::VarArrayLowBound(Value, 1); i <= rt::VarArrayHighBound(Value, 1); ++i)
        for (int j = rt::VarArrayLowBound(Value, 2); j <= rt::VarArrayHighBound(Value, 2); ++j)
            result(i, j) = Convert(Type, Value(i, j));
    return result;
}

Variant TCodeConverter::Convert(int Type, const Variant& Value) const {
    // Only types 1 and 2 convert, and only with a loaded translator; empty and null values return
    // untouched rather than being turned into text.
    if ((Type != ctBig5ToGB && Type != ctGBToBig5) || !FTranslator) return Value;
    if (rt::VarIsEmpty(Value) || rt::VarIsNull(Value)) return Value;
    if (rt::VarIsArray(Value)) return ConvertArray(Type, Value);
    return Variant(ConvertText(Type, rt::VarToStr(Value)));
}

// The modes are used directly as conversion types; FromUI and ToDB go the opposite way.
namespace {
// Swaps the two conversion types, so a mode of 2 (GB to BIG5) gives 1 for the way back. Any other
// mode gives 0, which Convert treats as no conversion.
int Opposite(int mode) {
    return mode == ctGBToBig5 ? ctBig5ToGB : mode == ctBig5ToGB ? ctGBToBig5 : 0;
}
} // namespace

// The mode is used directly as the conversion type, so a user-interface mode outside 1 and 2
// returns Value unchanged.
Variant TCodeConverter::ToUI(const Variant& Value) const {
    return Convert(FUIConvertMode, Value);
}

Variant TCodeConverter::FromDB(const Variant& Value) const {
    return Convert(FDBConvertMode, Value);
}

// Catching everything keeps the noexcept promise: a translator failure hands back the unconverted
// value instead of letting an exception leave a noexcept function, which would terminate the
// program.
Variant TCodeConverter::ToDB(const Variant& Value) const noexcept {
    try {
        return Convert(Opposite(FDBConvertMode), Value);
    } catch (...) {
        return Value;
    }
}

Variant TCodeConverter::FromUIValue(const Variant& Value) const noexcept {
    try {
        return Convert(Opposite(FUIConvertMode), Value);
    } catch (...) {
        return Value;
    }
}

std::string TCodeConverter::GBToBig5Text(const std::string& S) const {
    return ConvertText(ctGBToBig5, S);
}

std::string TCodeConverter::Big5ToGBText(const std::string& S) const {
    return ConvertText(ctBig5ToGB, S);
}

// A null font is ignored. Mode 2 or 3 picks the BIG5 character set, and any other mode, 0
// included, picks GB2312; the face is set in every case.
void TCodeConverter::ApplyModeFont(int Mode, rt::TFont* Font) {
    if (!Font) return;
    Font->SetName(ConvertedFontName);
    Font->SetCharset(static_cast<rt::TFontCharset>((Mode == 2 || Mode == 3) ? CharsetBig5 : CharsetGB2312));
}

bool TCodeConverter::HasPropOfType(const rt::TObject* Component, const std::string& Name,
                                   const std::string& TypeName) {
    // Compares the published type's name rather than inspecting the object, so a property with
    // that name but another type gives false; a null component also gives false.
    const rt::TPropInfo* prop = Component ? rt::GetPropInfo(Component, Name) : nullptr;
    return prop && prop->PropType && rt::SameText(prop->PropType->Name, TypeName);
}

// ---- Forms.

void TCodeConverter::ConvertStrProp(rt::TObject* Obj, const char* Name, int Type) {
    const rt::TPropInfo* prop = rt::GetPropInfo(Obj, Name);
    // Only a writable long-string property is touched, and it is written back only when the
    // conversion changed it, so an unchanged text causes no write.
    if (!prop || prop->Kind() != rt::tkLString || !prop->IsWritable()) return;
    const std::string before = rt::GetStrProp(Obj, prop);
    const std::string after = ConvertText(Type, before);
    if (after != before) rt::SetStrProp(Obj, prop, after);
}

namespace {

// A list's lines as one text; the selected index of an owning combo or list box survives.
void ConvertLines(rt::TObject* owner, rt::TStringsObject* lines,
                  const std::function<std::string(const std::string&)>& conv) {
    // Empty or missing lists are left alone. The owner's ItemIndex is read first when it is
    // published with a getter, so it can be compared after the lines change; -1 stands for no such
    // property.
    if (!lines || lines->Count() == 0) return;
    const rt::TPropInfo* index = rt::GetPropInfo(owner, "ItemIndex");
    const int64_t selected = index && index->GetOrd ? rt::GetOrdProp(owner, index) : -1;
    const std::string before = lines->Text();
    const std::string after = conv(before);
    if (after != before) {
        // Line by line keeps the objects attached to the lines.
        rt::TStringList converted;
        converted.SetText(after);
        // When the converted text splits into the same number of lines, only the lines that differ
        // are Put, which keeps their attached objects; a different count replaces the whole text.
        if (converted.Count() == lines->Count()) {
            for (int i = 0; i < lines->Count(); ++i)
                if (lines->Get(i) != converted.Get(i)) lines->Put(i, converted.Get(i));
        } else {
            lines->SetText(after);
        }
    }
    // The index is written back only when it moved and the property has a setter.
    if (index && index->SetOrd && rt::GetOrdProp(owner, index) != selected)
        rt::SetOrdProp(owner, index, selected);
}

} // namespace

// Handles one component, using the form's user-interface mode as the conversion type. Steps 1 and
// 2 run for both modes ConvertForm allows, step 3 only for GB to BIG5, and step 4 only when Deep
// is also set.
void TCodeConverter::ConvertComponent(rt::TComponent* C, bool Deep) {
    const int mode = FUIConvertMode;
    auto conv = [this, mode](const std::string& s) { return ConvertText(mode, s); };

    // 1. Published properties, each only where the component publishes it with that type.
    for (const char* fontProp : {"Font", "TitleFont"})
        if (HasPropOfType(C, fontProp, "TFont"))
            ApplyModeFont(mode, dynamic_cast<rt::TFont*>(rt::GetObjectProp(C, fontProp)));
    ConvertStrProp(C, "Caption", mode);
    ConvertStrProp(C, "Hint", mode);
    ConvertStrProp(C, "ButtonHint", mode);
    for (const char* listProp : {"Items", "Lines"})
        if (HasPropOfType(C, listProp, "TStrings"))
            ConvertLines(C, dynamic_cast<rt::TStringsObject*>(rt::GetObjectProp(C, listProp)), conv);
    // A drop-down list's text is its selected item, already converted with the items.
    if (!(HasPropOfType(C, "Style", "TComboBoxStyle") && rt::GetEnumProp(C, "Style") == "csDropDownList"))
        ConvertStrProp(C, "Text", mode);
    // Editable drop-downs become owner-drawn variable and drop-down lists become owner-drawn
    // fixed; the selection is put back if the style change moved it.
    if (auto* combo = dynamic_cast<rt::TCustomComboBox*>(C);
        combo && HasPropOfType(C, "Style", "TComboBoxStyle")) {
        const int selected = combo->ItemIndex();
        if (combo->Style() == rt::csDropDown)
            combo->SetStyle(rt::csOwnerDrawVariable);
        else if (combo->Style() == rt::csDropDownList)
            combo->SetStyle(rt::csOwnerDrawFixed);
        if (combo->ItemIndex() != selected) combo->SetItemIndex(selected);
    }
    if (auto* list = dynamic_cast<rt::TCustomListBox*>(C); list && HasPropOfType(C, "Style", "TListBoxStyle"))
        if (list->Style() == rt::lbStandard) list->SetStyle(rt::lbOwnerDrawFixed);
    if (auto* bar = dynamic_cast<rt::TStatusBar*>(C); bar && HasPropOfType(C, "Panels", "TStatusPanels"))
        for (int i = 0; i < bar->Panels()->Count(); ++i) {
            rt::TStatusPanel* panel = bar->Panels()->Items(i);
            panel->SetText(conv(panel->Text()));
        }

    // 2. Menus paint their items themselves, in the menu font.
    if (auto* menu = dynamic_cast<rt::TMenu*>(C)) menu->SetOwnerDraw(true);

    // With mode 4, the component keeps its list-view, own and grid texts from here on.
    if (mode != ctGBToBig5) return;
    // 3. Texts that are no published text property.
    if (auto* view = dynamic_cast<rt::TCustomListView*>(C)) {
        for (int i = 0; i < view->Columns()->Count(); ++i) {
            rt::TListColumn* column = view->Columns()->Items(i);
            column->SetCaption(conv(column->Caption()));
        }
        for (int i = 0; i < view->Items()->Count(); ++i) {
            rt::TListItem* item = view->Items()->Item(i);
            item->SetCaption(conv(item->Caption()));
            rt::TStringsObject* sub = item->SubItems();
            for (int j = 0; j < sub->Count(); ++j) sub->Put(j, conv(sub->Get(j)));
        }
    }
    if (auto* own = dynamic_cast<IConvertibleTexts*>(C)) own->ConvertTexts(conv);
    // In GB to BIG5 every combo that is not simple ends up owner-drawn fixed, even an editable one
    // that step 1 made variable; an unselected combo with items then selects its first item.
    if (auto* combo = dynamic_cast<rt::TCustomComboBox*>(C)) {
        if (combo->Style() != rt::csSimple) combo->SetStyle(rt::csOwnerDrawFixed);
        if (combo->ItemIndex() < 0 && combo->Items()->Count() > 0) combo->SetItemIndex(0);
    }
    // 4. Deep: grid cells.
    if (!Deep) return;
    // Empty cells are skipped; every other cell is written back, even when its conversion left it
    // the same.
    if (auto* grid = dynamic_cast<rt::TStringGrid*>(C))
        for (int r = 0; r < grid->RowCount(); ++r)
            for (int c = 0; c < grid->ColCount(); ++c) {
                const std::string before = grid->Cells(c, r);
                if (!before.empty()) grid->SetCells(c, r, conv(before));
            }
}

void TCodeConverter::ConvertForm(rt::TCustomForm* Form, bool Deep) {
    // Runs only with a translator and a user-interface mode of 2 or 4. The form caption is
    // converted GB to BIG5 only when the system code page is 950, whatever the mode, while the
    // hints follow the mode.
    if (!Form || !FTranslator || (FUIConvertMode != 2 && FUIConvertMode != 4)) return;
    const int mode = FUIConvertMode;
    if (FSysCodePage == "950") ConvertStrProp(Form, "Caption", ctGBToBig5);
    ConvertStrProp(Form, "Hint", mode);
    ConvertStrProp(Form, "ButtonHint", mode);
    // Screen's icon, hint and menu fonts belong to the global Screen object, so this changes them
    // for every form, not only this one.
    if (rt::Screen) {
        ApplyModeFont(mode, rt::Screen->IconFont());
        ApplyModeFont(mode, rt::Screen->HintFont());
        ApplyModeFont(mode, rt::Screen->MenuFont());
    }
    if (rt::Application) {
        // Switching hints off and on lets the hint window take the new font.
        const bool show = rt::Application->ShowHint();
        rt::Application->SetShowHint(false);
        rt::Application->SetShowHint(show);
    }
    // Only components the form owns directly are visited; ConvertComponent does not go on into
    // what they own.
    for (int i = 0; i < Form->ComponentCount(); ++i) ConvertComponent(Form->Components(i), Deep);
}

// Returns the dialog's modal result, or 0 without showing anything when the text is empty. Code
// page 936 in either the user-interface or the system setting pads the text with six spaces. A
// minimized owning form is restored before the dialog shows, and the dialog takes that form's
// caption; TOwnedPtr frees the dialog after ShowModal.
int TCodeConverter::ShowConvertedMessage(const std::string& Text, rt::TMsgDlgType DlgType,
                                         rt::TMsgDlgButtons Buttons) {
    if (Text.empty()) return 0;
    std::string text = Text;
    // The dialog is sized from its text; Chinese glyphs are wider than the measure assumes.
    if (FUICodePage == "936" || FSysCodePage == "936") text += "      ";
    rt::TOwnedPtr<rt::TMessageForm> dialog(rt::CreateMessageDialog(text, DlgType, Buttons));
    if (auto* form = dynamic_cast<rt::TCustomForm*>(Owner())) {
        if (form->WindowState() == rt::wsMinimized) form->SetWindowState(rt::wsNormal);
        dialog->SetCaption(form->Caption());
    }
    ApplyModeFont(FUIConvertMode, dialog->Font());
    return dialog->ShowModal();
}

} // namespace kvx
