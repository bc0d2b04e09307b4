/*
 * A base form for a module's program. Its controller first calls SetModulePath and then SetParams,
 * which reads the user, company and database, loads the host context and program info (caption,
 * log flag) and connects to the server. Any close it asks for is posted only once the set-up is
 * over. FormShow sets the caption, grows the form, focuses the first page and loads the condition
 * schemes. Key and page handlers drive Enter, F2 lookups and paging. Messages pile up in
 * FMessageIDs and FErrorText, and ShowMessageDialog shows them. Host commands apply or check
 * conditions and then either click OK or run a host action.
 */
#include "BaseGene.h"
#include "JobBuilder.h"

#include "automation/ComObj.h"
#include "automation/Dispatch.h"
#include "config/MarshalINI.h"
#include "config/ServerConnection.h"
#include "controls/DBLabel.h"
#include "controls/F2Button.h"
#include "controls/SelectPanel.h"
#include "controls/StateControls.h"
#include "core/DateTime.h"
#include "core/FormatSettings.h"
#include "core/SysUtils.h"
#include "data/ClientDataSet.h"
#include "data/SocketConnection.h"
#include "kvx/Edition.h"
#include "os/Shell.h"
#include "os/SysInfo.h"
#include "rtti/Publish.h"
#include "support/LibStrs.h"
#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Grids.h"
#include "ui/ImgList.h"
#include "ui/Mask.h"
#include "ui/Menus.h"
#include "ui/Messages.h"
#include "ui/StdCtrls.h"

#include <algorithm>
#include <chrono>

namespace kvx {
namespace {

constexpr const char* kModuleVersion = "870401-0.00.00";
constexpr int kMessageArgs = 10;

rt::TMsgDlgType DialogTypeOf(const std::string& letter) {
    if (letter == "C" || letter == "D" || letter == "W") return rt::mtWarning;
    if (letter == "E") return rt::mtError;
    if (letter == "I") return rt::mtInformation;
    if (letter == "Q") return rt::mtConfirmation;
    return rt::mtCustom;
}

// The buttons used when ShowMessageById gets none: C, Q and W get OK and Cancel, D gets Yes, No
// and Cancel, and every other letter gets OK.
rt::TMsgDlgButtons DefaultButtonsOf(const std::string& letter) {
    if (letter == "C" || letter == "Q" || letter == "W") return rt::mbOKCancel;
    if (letter == "D") return rt::mbYesNoCancel;
    return rt::TMsgDlgButtons{rt::mbOK};
}

// Each variant becomes one format argument, in order, so the host text's placeholders fill from
// args[0] on.
std::string FormatWith(const std::string& format, const std::vector<rt::Variant>& args) {
    std::vector<rt::TVarRec> recs;
    recs.reserve(args.size());
    for (const rt::Variant& a : args) recs.emplace_back(a);
    return rt::Format(format, recs);
}

// The converter's reading of a typed text; the earlier edition's converter has none.
template <class Converter> rt::Variant FromUIText(const Converter* converter, const rt::Variant& value) {
    // The choice is made at compile time, so an edition without the converter's reading never
    // calls FromUI.
    if constexpr (edition::LocalizedDataSets)
        return converter->FromUI(value);
    else
        return value;
}

// The class chain is walked from the object's own class up to the root, and names are compared
// without regard to case.
bool HasClassNamed(const rt::TObject* obj, std::string_view name) {
    for (rt::TClass c = obj->ClassType(); c; c = c->Parent())
        if (rt::SameText(c->Name(), name)) return true;
    return false;
}

} // namespace

TfrmBaseGene::TfrmBaseGene(rt::TComponent* AOwner) : TQVForm(AOwner) {}

TfrmBaseGene::~TfrmBaseGene() = default;

// ---- creation and destruction ------------------------------------------------------------------------

void TfrmBaseGene::FormCreate(rt::TObject* Sender) {
    // The inherited set-up runs first, before the form's own components are adjusted.
    TQVForm::FormCreate(Sender);
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* button = dynamic_cast<TF2Button*>(Components(i))) button->SetFlat(true);
    if constexpr (edition::ConnectionCallbacksOff)
        if (MainMidas) MainMidas->SetSupportCallbacks(false);
    // Under code page 950 the format settings take the locale's date separator, which
    // DateSeparator and the date checks then use.
    if (GetSysCodePage() == "950") {
        rt::FormatSettings settings = rt::GetFormatSettings();
        settings.DateSeparator = rt::GetLocaleDateSeparator();
        rt::SetFormatSettings(settings);
    }
    rt::Application->SetHintHidePause(500000);
    FModuleVersion = kModuleVersion;
    FCompanyID.clear();
    FProgramID.clear();
    FProgramName.clear();
    // The form's own date and required-field handlers, and the check bookkeeping.
    OnDateFieldEnter = rt::Handler<&TfrmBaseGene::DateFieldEnter>(this);
    OnDateFieldExit = rt::Handler<&TfrmBaseGene::DateFieldExit>(this);
    OnRequiredExit = rt::Handler<&TfrmBaseGene::RequiredExit>(this);
    // The condition bookkeeping is initialised after the handlers it works with are in place.
    FConditions.Init();
    FSystemPageReady = false;
    // The form itself stands in as the last focused control until focus first moves;
    // CMFocusChanged keeps it current after that.
    FLastFocused = this;
    FChangingPage = false;
    // Host commands set this again later: only a numeric mode of 0 or 1 keeps it true.
    FAutoRun = true;
    // Runs last, once every data set component already exists.
    if constexpr (edition::LocalizedDataSets) LocalizeDataSets();
}

void TfrmBaseGene::FormDestroy(rt::TObject*) {
    // Teardown runs in this order: page-end list, host state, server connection, and finally the
    // host application object.
    FPageEndControls.clear();
    FHost.Reset();
    FServer.Close(MainMidas);
    FHost.SetApp(rt::Variant());
}

void TfrmBaseGene::FormClose(rt::TObject*, rt::TCloseAction& Action) {
    // caFree makes closing also free the form, so every close, including the posted WM_CLOSE, ends
    // the form.
    Action = rt::caFree;
}

void TfrmBaseGene::btnOkClick(rt::TObject*) {}

void TfrmBaseGene::btnCancelClick(rt::TObject*) {
    Close();
}

// ---- the controller's calls ----------------------------------------------------------------------------

void TfrmBaseGene::SetModulePath(const std::string& Path) {
    // The stand-alone mode of a module not loaded as a library is not kept: a program linking the
    // form gets its parameters from its own host like every other.
    FModulePath = Path;
}

bool TfrmBaseGene::IsDll() const {
    // Only a ".so" extension, in any case, counts as a library, and this choice sets both the
    // program-id cut and the caption marker.
    return rt::SameText(rt::ExtractFileExt(FModulePath), ".so");
}

bool TfrmBaseGene::SetParams(const rt::Variant& Params) {
    // A non-empty company id means the parameters are already set, so any second call is refused
    // with false.
    if (!FCompanyID.empty()) return false;
    // The close requests of the set-up are posted when it is over: a message dialog shown on the way
    // runs a message loop, which must not close (and free) the form under the running set-up.
    struct CloseAfterSetUp {
        TfrmBaseGene& Form;
        explicit CloseAfterSetUp(TfrmBaseGene& form) : Form(form) {
            Form.FSettingUp = true;
            Form.FCloseRequested = false;
        }
        ~CloseAfterSetUp() {
            Form.FSettingUp = false;
            if (Form.FCloseRequested) rt::PostMessage(Form.Handle(), rt::WM_CLOSE);
        }
    } closeAfterSetUp(*this);
    bool result = true;
    try {
        FPageEndControls.clear();
        FConditions.Reset();
        FHost.Reset();
        FFixedConditions = 1;
        AddErrorText("");
        if (edPrintDate) edPrintDate->SetText("");
        FConditionsFromHost = false;

        // Parameters by index: 0 user, 1 company, 2 database, 3 host window, 4 extra host data. An
        // array ending at index 3 or below raises E;000038 and asks for a close, but the set-up
        // still goes on.
        FHostWindow = Params.HighBound() > 2 ? Params[3].AsInteger() : 0;
        if (Params.HighBound() < 4) {
            AddMessage("E;000038");
            RequestClose();
        } else {
            FHostExtra = Params[4];
        }
        Hide();
        FUserID = Params[0].AsString();
        FCompanyID = Params[1].AsString();
        FDbName = Params[2].AsString();

        // This needs FModulePath, since InitSettings derives the program id from it, and the
        // program id must be known before the form-name check below.
        LoadHostContext();

        // The form must belong to the program: the three letters after "frm" open the program id.
        const std::string formKind = Name().size() > 3 ? Name().substr(3, 3) : std::string();
        // Example: a form named "frmKTV..." gives "KTV", which matches a program id "KTVR08". A
        // name of three characters or fewer gives an empty kind, which matches only an empty
        // program id.
        if (!rt::SameText(formKind, FProgramID.substr(0, 3))) {
            AddMessage("E;000036");
            RequestClose();
            return result;
        }

        bool connected = false;
        if (MainMidas) {
            MainMidas->Close();
            // ConfigureConnection runs only on a prepared connection. Connecting is attempted only
            // when the connection then has a server name; otherwise the set-up ends with E;000006.
            if (FServer.Prepare(*MainMidas)) {
                ConfigureConnection(MainMidas);
                if (!MainMidas->ServerName().empty()) connected = FServer.Connect(*MainMidas);
            }
        }
        if (!connected) {
            AddMessage("E;000006");
            result = false;
            RequestClose();
        }
    } catch (const rt::Exception& e) {
        // Any framework exception in the set-up, including a failing host object, is recorded
        // silently as error text, with no dialog.
        AddErrorText(e.Message());
        result = false;
    }
    return result;
}

void TfrmBaseGene::RequestClose() {
    // During SetParams only a flag is set, and CloseAfterSetUp's destructor posts WM_CLOSE on
    // leaving, even on an early return.
    if (FSettingUp)
        FCloseRequested = true;
    else
        rt::PostMessage(Handle(), rt::WM_CLOSE);
}

void TfrmBaseGene::LoadHostContext() {
    FConditions.SaveColors(this);
    ConnectHostServices();
    // No host object, or one that fails here, fails the parameter set-up with the error's text.
    FVersionType = rt::OleGet(FHost.App(), "VersionType").AsInteger();
    try {
        FProductID = rt::OleGet(FHost.App(), "ProductID").AsInteger();
    } catch (const std::exception&) {
        // A host without ProductID is treated as product 3.
        FProductID = 3;
    }
    InitSettings();
    ConnectF2Window();
}

void TfrmBaseGene::InitSettings() {
    SetDateFields("edPrintDate");
    FReportKind = "R";
    FEnvCount = 9;
    // The program id is the module's file name without its last character and the extension, at least
    // six characters: "KTVR08C.so" gives "KTVR08".
    const std::string file = rt::ExtractFileName(FModulePath);
    const int n =
        static_cast<int>(file.size()) - static_cast<int>(rt::ExtractFileExt(file).size()) - (IsDll() ? 1 : 2);
    // The cut never goes below six characters, so a short file name is kept up to its first six
    // characters.
    SetProgramID(file.substr(0, static_cast<size_t>(std::max(n, 6))));
    FHostFlags = 0;
    SetConditionCount(0);
}

void TfrmBaseGene::SetProgramID(const std::string& ID) {
    FProgramID = rt::UpperCase(ID);
    // Example: "ktvr08" becomes "KTVR08", with server class "KTVR08S.Class1". LoadProgramInfo then
    // replaces the program name and the caption base.
    FServerProgID = FProgramID + "S.Class1";
    LoadProgramInfo();
}

void TfrmBaseGene::SetConditionCount(int N) {
    // The fixed conditions are added to N only while FFixedConditions is not below the current
    // count.
    FConditionCount = N + (FFixedConditions < FConditionCount ? 0 : FFixedConditions);
}

void TfrmBaseGene::SetCaption(const std::string& Text) {
    std::string text = Text;
    // Outside a library the caption gets the language file's marker text.
    if (!IsDll()) {
        std::string marker;
        GetLangText("TfrmBaseGene", "sExeVer", marker, true, "[您现在运行的是Exe版本!]");
        text += marker;
    }
    FCaptionBase = text;
    // The company name in brackets is appended to the base each time, so FCaptionBase itself never
    // holds it.
    rt::TForm::SetCaption(FCaptionBase + "[" + FCompanyName + "]");
}

// ---- showing the form, pages and keys ------------------------------------------------------------------

void TfrmBaseGene::FormShow(rt::TObject*) {
    // The base form's language files; the texts are converted below, once the caption (the program's
    // and the company's names, in the database's code page) is in place.
    if (TranslateOnShow()) ApplyLanguage(this, true);
    // Product 5 puts its edition text between the program name and the company.
    if (FProductID == 5) {
        std::string edition;
        GetLangText("TfrmBaseGene", "sPublicVer", edition, true, "[公用版]");
        rt::TForm::SetCaption(FCaptionBase + edition + "[" + FCompanyName + "]");
    } else {
        rt::TForm::SetCaption(FCaptionBase + "[" + FCompanyName + "]");
    }
    // The form is grown before a page is activated, so focusing works on the final layout.
    GrowToPageSize();
    if (pgOption && pgOption->PageCount() > 0) {
        pgOption->SetActivePageIndex(0);
        // The handler is called directly so that the first page's first control gets focus while
        // the form is being shown.
        pgOptionChange(pgOption);
    }
    ConvertFormTexts();
    FSchemes.SetupColumns();
    LoadSchemeList();
}

void TfrmBaseGene::pgOptionChange(rt::TObject*) {
    rt::TTabSheet* page = pgOption ? pgOption->ActivePage() : nullptr;
    if (!page) return;
    // Tab orders are tried from 0 upward. A disabled control moves on to the next order, while an
    // order with no control ends the search: with orders 0, 1 and 3 where 0 and 1 are disabled,
    // nothing is focused.
    for (int order = 0;; ++order) {
        rt::TWinControl* found = nullptr;
        for (int i = 0; i < page->ControlCount() && !found; ++i) {
            auto* control = dynamic_cast<rt::TWinControl*>(page->Controls(i));
            if (control && control->TabOrder() == order) found = control;
        }
        if (!found) return;
        if (!found->Enabled()) continue;
        rt::TWinControl* target = FocusTargetOf(found);
        // While the form is being shown the control becomes its active control, focused once it is up.
        if (!target->CanFocus()) return;
        if (IsShown())
            target->SetFocus();
        else
            SetActiveControl(target);
        return;
    }
}

void TfrmBaseGene::pgOptionChanging(rt::TObject*, bool& AllowChange) {
    // While this flag is set, ShowMessageDialog shows only error dialogs, so checks run on leaving
    // a page show no warnings or questions.
    FChangingPage = true;
    try {
        FCheckFailed = false;
        if (rt::TWinControl* active = ActiveControl()) {
            rt::TWinControl* owner = OwningGroupOf(active);
            // The exit handler of the group the active control belongs to runs here, since a page
            // change itself fires no exit.
            if (owner->OnExit) owner->OnExit(owner);
        }
    } catch (...) {
        FChangingPage = false;
        throw;
    }
    FChangingPage = false;
    // The page stays when FCheckFailed is true after the exit check.
    AllowChange = !FCheckFailed;
}

void TfrmBaseGene::WidenForPages(int MinPageWidth) {
    if (!pgOption) return;
    constexpr int kPageMargin = 8;
    int needed = MinPageWidth;
    for (int i = 0; i < pgOption->PageCount(); ++i) {
        const rt::TTabSheet* page = pgOption->Pages(i);
        for (int j = 0; j < page->ControlCount(); ++j) {
            const rt::TControl* c = page->Controls(j);
            // The right edge of each control plus an 8-pixel margin: a control at 300 that is 120
            // wide needs 428.
            needed = std::max(needed, c->Left() + c->Width() + kPageMargin);
        }
    }
    // The pages' client area (a page not shown yet has no size of its own).
    rt::TRect pages = pgOption->ClientRect();
    pgOption->AdjustClientRect(pages);
    // The form widens by exactly the shortfall: 428 needed against a 400-pixel page area adds 28.
    if (needed > pages.Width()) SetWidth(Width() + needed - pages.Width());
}

void TfrmBaseGene::tsOption2Show(rt::TObject*) {
    // The system page is laid out only the first time it is shown.
    if (FSystemPageReady) return;
    InitSystemPage();
    FSystemPageReady = true;
}

void TfrmBaseGene::MinimumPageSize(int& Width, int& Height) const {
    // The form is never made smaller than 315 by 110 here.
    Width = std::max(Width, 315);
    Height = std::max(Height, 110);
}

void TfrmBaseGene::GrowToPageSize() {
    int width = Width();
    int height = Height();
    MinimumPageSize(width, height);
    // Each dimension only grows; a form already larger keeps its size.
    if (width > Width()) SetWidth(width);
    if (height > Height()) SetHeight(height);
}

void TfrmBaseGene::InitSystemPage() {
    if (tsOption2) {
        tsOption2->SetParentFont(true);
        tsOption2->Font()->SetSize(9);
    }
    GrowToPageSize();
    if (lblToday) {
        lblToday->SetLeft(8);
        lblToday->SetTop(12);
        lblToday->SetAutoSize(true);
    }
    // The date edit keeps its own height; only its position and width are fixed.
    if (edPrintDate) edPrintDate->SetBounds(60, 8, 85, edPrintDate->Height());
    if (btnPrintDate) btnPrintDate->Align();
}

void TfrmBaseGene::FormKeyDown(rt::TObject*, rt::Word& Key, rt::TShiftState Shift) {
    const bool ctrl = Shift.Contains(rt::ssCtrl);
    const bool shift = Shift.Contains(rt::ssShift);
    const bool alt = Shift.Contains(rt::ssAlt);
    if (Key == rt::VK_ESCAPE) {
        Close();
    } else if (Key == rt::VK_F1) {
        ShowHelp();
    } else if (Key == rt::VK_F2) {
        F2KeyPressed(Key, ActiveControl());
    } else if (ctrl && alt && (Key == 'V' || Key == 'v')) {
        rt::ShellExecute("properties", FModulePath);
    } else if (ctrl && ((shift && Key == rt::VK_TAB) || Key == rt::VK_PRIOR)) {
        if (pgOption) pgOption->SelectNextPage(false);
        Key = 0;
    } else if (ctrl && (Key == rt::VK_TAB || Key == rt::VK_NEXT)) {
        if (pgOption) pgOption->SelectNextPage(true);
        Key = 0;
    }
}

void TfrmBaseGene::FormKeyPress(rt::TObject*, rt::TKeyChar& Key) {
    // Only Enter (13) is handled here; every other character passes through untouched.
    if (Key != 13) return;
    rt::TWinControl* active = ActiveControl();
    if (!active) return;
    auto* memo = dynamic_cast<rt::TCustomMemo*>(active);
    const int line = memo ? memo->CaretPos().Y : -1;

    if (auto* grid = dynamic_cast<rt::TDrawGrid*>(active)) {
        Key = 0;
        // From the last column Enter goes to the first data column of the next row, adding a row
        // when on the last one.
        if (grid->Col() >= grid->ColCount() - 1) {
            if (grid->Row() >= grid->RowCount() - 1) grid->SetRowCount(grid->RowCount() + 1);
            grid->SetRow(grid->Row() + 1);
            grid->SetCol(grid->FixedCols());
        } else {
            grid->SetCol(grid->Col() + 1);
        }
        return;
    }

    const bool memoKeepsEnter = memo && line < 2;
    // Outside a page-end control Enter moves the focus to the next control, like Tab.
    if (!IsPageEndControl(OwningGroupOf(active))) {
        if (memoKeepsEnter) return;
        Key = 0;
        Perform(rt::WM_NEXTDLGCTL, 0, 0);
        return;
    }
    if (memoKeepsEnter) return;
    // A grid that ends a page passes Enter on to the next control. Any other page-end control
    // moves to the next page, unless the page is already the last one.
    if (!memo && dynamic_cast<rt::TCustomGrid*>(active)) {
        Key = 0;
        Perform(rt::WM_NEXTDLGCTL, 0, 0);
        return;
    }
    Key = 0;
    if (pgOption && pgOption->ActivePageIndex() < pgOption->PageCount() - 1) pgOption->SelectNextPage(true);
}

void TfrmBaseGene::FormResize(rt::TObject*) {
    RepaintHostWindow();
}

void TfrmBaseGene::WMMove(rt::TMessage&) {
    RepaintHostWindow();
}

void TfrmBaseGene::RepaintHostWindow() {
    // A zero handle means no host window was passed in SetParams.
    if (FHostWindow == 0) return;
    if (rt::TWinControl* host = rt::FindControl(FHostWindow)) host->Repaint();
}

void TfrmBaseGene::CMFocusChanged(rt::TMessage&) {
    // Records the control that ShowMessageDialog refocuses after an error dialog.
    if (rt::TWinControl* active = ActiveControl()) FLastFocused = active;
}

void TfrmBaseGene::WMLookupRequest(rt::TMessage& Message) {
    // The second parameter names the control; only a control of this form is taken.
    if (rt::TWinControl* control = rt::FindChildControl(this, reinterpret_cast<const void*>(Message.LParam)))
        F2KeyPressed(rt::VK_F2, control);
}

void TfrmBaseGene::F2KeyPressed(uint16_t, rt::TWinControl* Control) {
    if (!Control) return;
    // The control is focused only when the form is shown, since focusing a hidden form is not
    // attempted.
    if (Control->CanFocus() && IsShown()) Control->SetFocus();
    if (Control == edPrintDate) {
        // The calendar offers the typed date (as YYYYMMDD: the masked text carries the separators);
        // without the host's calendar, or when the user cancels it, the typed text stays.
        const std::string offered = NormalizeDate(edPrintDate->Text(), false, "-1");
        std::string picked;
        PickDate(offered, picked);
        // The date is replaced only when the calendar returned a different, non-empty date.
        if (!picked.empty() && picked != offered) edPrintDate->SetText(picked);
    }
}

bool TfrmBaseGene::IsPageEndControl(rt::TControl* Control) const {
    if (!Control) return false;
    for (const auto& c : FPageEndControls)
        if (c.get() == Control) return true;
    return false;
}

void TfrmBaseGene::AddPageEndControl(rt::TControl* Control) {
    // A null control or one already listed is skipped, so each control appears at most once.
    if (Control && !IsPageEndControl(Control)) FPageEndControls.emplace_back(Control);
}

rt::TWinControl* TfrmBaseGene::OwningGroupOf(rt::TWinControl* Control) const {
    // A control of a selection panel counts as its panel, a button of a radio group as its group.
    for (rt::TWinControl* c = Control->Parent(); c && c != this; c = c->Parent())
        if (dynamic_cast<TSelectPanel*>(c) || dynamic_cast<rt::TCustomRadioGroup*>(c)) return c;
    return Control;
}

rt::TWinControl* TfrmBaseGene::FocusTargetOf(rt::TWinControl* Control) const {
    if (auto* panel = dynamic_cast<TSelectPanel*>(Control)) {
        // A range panel is focused at its begin edit and any other panel at its list view; a panel
        // without that part keeps the focus itself.
        rt::TWinControl* target = panel->IsRangeMode() ? static_cast<rt::TWinControl*>(panel->BeginEdit())
                                                       : static_cast<rt::TWinControl*>(panel->ListView());
        if (target) return target;
    }
    return Control;
}

// ---- host commands ----------------------------------------------------------------------------------

void TfrmBaseGene::ExecuteHostCommand(const rt::Variant& Request) {
    // The request must be one-dimensional, with index 1 inside its bounds; the command sits at
    // index 1.
    if (!Request.IsArray() || Request.DimCount() != 1 || Request.LowBound() > 1 || Request.HighBound() < 1)
        return;
    const rt::Variant command = Request[1];
    if (command.IsEmpty() || command.IsNull() || !command.IsArray()) return;
    if (command.DimCount() != 1 || command.LowBound() != 0 || command.HighBound() < 0) return;
    const rt::Variant mode = command[0];
    // A mode is a number; any other value counts as no known mode.
    const bool numeric = mode.IsNumeric() && !mode.IsArray();
    const double modeValue = numeric ? mode.AsDouble() : -1;
    // Example: mode 1 sets FAutoRun and, with valid conditions, sets FConditionsFromHost, so OK is
    // clicked below. Mode 0 applies the conditions but neither runs nor clicks. A non-numeric mode
    // turns auto-run off.
    FAutoRun = numeric && (modeValue == 0 || modeValue == 1);
    FConditionsFromHost = false;
    bool valid = false;
    const rt::Variant payload = command.HighBound() >= 1 ? command[1] : rt::Variant();
    if (!payload.IsEmpty() && !payload.IsNull() && payload.IsArray() && payload.DimCount() == 1 &&
        payload.LowBound() == 0 && payload.HighBound() >= 1) {
        // The payload's first element chooses between a check of the form's controls by name and
        // the subclass's own application of the data.
        const bool named = payload[0].AsBoolean();
        const rt::Variant data = payload[1];
        if (!data.IsEmpty() && !data.IsNull() && data.IsArray())
            valid = named ? CheckHostConditions(data) : ApplyHostConditions(data);
        FConditionsFromHost = valid && !(numeric && modeValue == 0);
    }
    // The texts are converted once; under code page 950 the caption base is also converted from GB
    // to Big5 and the caption set again.
    if (!TextsConverted()) {
        ConvertFormTexts();
        if (GetSysCodePage() == "950" && QvConverter) SetCaption(QvConverter->GBToBig5Text(FCaptionBase));
    }
    // A mode above 2 goes to RunHostAction only with valid conditions, and it takes the place of
    // the OK click.
    if (numeric && modeValue > 2 && valid) {
        RunHostAction(mode.AsInteger());
    } else if (FConditionsFromHost && btnOk) {
        btnOk->Click();
    }
}

// ---- the job arrays ----------------------------------------------------------------------------------

bool TfrmBaseGene::BuildJobParams() {
    return TJobBuilder(*this).Build(FJobParams);
}

bool TfrmBaseGene::GetEnvSettings(rt::Variant& Values, int) {
    TJobBuilder(*this).WriteBaseEnv(Values);
    return true;
}

bool TfrmBaseGene::GetConditionText(rt::Variant& Values, int Count) {
    FConditionTextsBuilt = true;
    try {
        // The print date goes into the slot after the caller's Count entries and the fixed ones; a
        // failure is reported as E;000030 with the I;000011 text attached.
        Values[Count + FFixedConditions] = TJobBuilder(*this).PrintDateText();
        return true;
    } catch (const rt::Exception&) {
        AddMessage("E;000030;" + GetMessageText("I", "000011"));
        return false;
    }
}

bool TfrmBaseGene::GetConditionInfo(rt::Variant& Values, int Count) {
    try {
        // Fills the same slot as GetConditionText, with the date value in place of its text.
        Values[Count + FFixedConditions] = TJobBuilder(*this).PrintDateValue();
        return true;
    } catch (const rt::Exception&) {
        AddMessage("E;000030");
        return false;
    }
}

std::string TfrmBaseGene::PrintDateValue() {
    const std::string text = edPrintDate ? rt::Trim(edPrintDate->Text()) : std::string();
    const std::string sep = DateSeparator();
    // A text that begins or ends with the separator, such as a date typed only partly, is returned
    // as empty, as is an empty edit.
    if (text.empty()) return {};
    // An incomplete date (a separator at either end) counts as none.
    if (!sep.empty() &&
        (text.compare(0, sep.size(), sep) == 0 ||
         (text.size() >= sep.size() && text.compare(text.size() - sep.size(), sep.size(), sep) == 0)))
        return {};
    return NormalizeDate(text, true, "");
}

// ---- host and server services ------------------------------------------------------------------------

void TfrmBaseGene::ConnectHostServices() {
    FHost.Connect(FCompanyName);
}

void TfrmBaseGene::ConnectF2Window() {
    if (FHostFlags & kHostFlagF2Window) FHost.ConnectF2Window();
}

void TfrmBaseGene::LoadProgramInfo() {
    std::string name;
    try {
        rt::Variant r;
        // The query row holds the name at 0, the log flag at 4 ("Y" turns logging on) and, when
        // the row is long enough, a second name at 7 that is used under language code page 437.
        if (QueryValue("ADMMB", "01", rt::VarArrayOf({rt::Variant(FProgramID)}), r, false)) {
            name = rt::VarToStr(r[0]);
            FWantLog = rt::VarToStr(r[4]) == "Y";
            if (r.HighBound() >= 7 && GetLangCodePage() == "437") name = rt::VarToStr(r[7]);
            // The program table is in the database's code page: the caption shows it in the screen's.
            if (QvConverter) name = rt::VarToStr(QvConverter->FromDB(rt::Variant(name)));
        } else {
            name = FProgramID;
            FWantLog = false;
        }
    } catch (const rt::Exception&) {
        name = FProgramID;
        FWantLog = false;
    }
    FProgramName = name;
    FCaptionBase = name;
}

bool TfrmBaseGene::LookupValue(const rt::Variant& Table, const rt::Variant& Key, const std::string& Kind,
                               int Index, rt::Variant& Result, const rt::Variant& Params) {
    if constexpr (edition::SkipChecksOnCancel)
        if (CancelIsActive()) return true;
    rt::Variant r;
    if (!QueryValue(rt::VarToStr(Table), rt::VarToStr(Key), Params, r, Index == -2)) {
        // Only kinds "E" and "W" report a failed query; any other kind fails silently.
        if (Kind == "E")
            AddMessage("E;000001;" + GetMessageText("I", "000008"));
        else if (Kind == "W")
            AddMessage("W;000004;" + GetMessageText("I", "000008"));
        return false;
    }
    Result = rt::Variant();
    if (r.IsEmpty() || r.IsNull()) return true;
    // The whole answer is returned when it is not a one-dimensional array or Index lies outside
    // its bounds, as -2 does for a zero-based row; otherwise only the element at Index.
    if (!r.IsArray() || r.DimCount() != 1 || Index < r.LowBound() || Index > r.HighBound())
        Result = r;
    else
        Result = rt::Variant(std::as_const(r)[Index]);
    return true;
}

void TfrmBaseGene::F2Lookup(const std::string& Table, const std::string& Key, const rt::Variant& Params,
                            const std::string& Filter, bool Multi, rt::Variant& Result) {
    FHost.Lookup(Table, Key, Params, Filter, Multi, Result);
}

void TfrmBaseGene::ShowLookupInPanel(rt::TControl* Control, const rt::Variant& Result,
                                     const std::string& Separator) {
    if (!Control) return;
    // The panel is the control's owner or, failing that, its nearest panel parent.
    TSelectPanel* panel = dynamic_cast<TSelectPanel*>(Control->Owner());
    for (rt::TWinControl* c = Control->Parent(); !panel && c; c = c->Parent())
        panel = dynamic_cast<TSelectPanel*>(c);
    if (!panel || !Result.IsArray() || Result.DimCount() != 1) return;
    // Code and name of a row, padded to their columns; rows of another shape are passed over.
    const auto rowText = [&](const rt::Variant& row, std::string& text) {
        if (!row.IsArray() || row.DimCount() != 1 || row.LowBound() > 0 || row.HighBound() < 1) return false;
        // Code and name are padded to 4 and 11 so the rows line up in columns.
        text = PadRight(rt::VarToStr(row[0]), {4}) + Separator + PadRight(rt::VarToStr(row[1]), {11});
        return true;
    };
    std::string text;
    // The user's choice of a range counts only in the user-choice style (a range panel is always one).
    if (panel->IsRangeMode()) {
        // In range mode only the first row is used, and the code and name go into the control
        // itself.
        if (Result.LowBound() <= 0 && Result.HighBound() >= 0 && rowText(Result[0], text)) {
            // The row's separator stands where the edit's mask has its literal.
            if (auto* masked = dynamic_cast<rt::TCustomMaskEdit*>(Control))
                masked->SetTextWithLiterals(text);
            else
                Control->SetText(text);
        }
        return;
    }
    std::vector<TPanelRow> rows;
    for (int i = Result.LowBound(); i <= Result.HighBound(); ++i)
        if (rowText(Result[i], text)) rows.push_back({text});
    panel->AddRows(std::move(rows));
}

std::string TfrmBaseGene::LookupStartText(rt::TControl* Control) {
    if (!Control) return {};
    // A masked edit gives its text with the mask's literals, matching what SetTextWithLiterals
    // writes back.
    if (auto* masked = dynamic_cast<rt::TCustomMaskEdit*>(Control)) return masked->TextWithLiterals();
    return Control->GetText();
}

void TfrmBaseGene::PickPhrase(rt::TControl* Control) {
    const std::string answer = FHost.PickPhrase();
    if (!answer.empty() && Control) Control->SetText(answer);
}

bool TfrmBaseGene::ShowHelp() {
    const std::string id = rt::UpperCase(FProgramID);
    // Example: "KTVR08" gives kind 'R' and topic "1" + "2" + "08" + "0000". An id with 'A' or 'M'
    // at its fourth character starts with "6" or "8" and takes its kind from the fifth. Only a
    // kind of 'B' or 'R' opens help.
    if (id.size() < 4) return false;
    std::string topic;
    char kind = id[3];
    if (kind == 'A' || kind == 'M') {
        topic = kind == 'A' ? "6" : "8";
        if (id.size() < 5) return false;
        kind = id[4];
    } else {
        topic = "1";
    }
    if (kind == 'B')
        topic += "3";
    else if (kind == 'R')
        topic += "2";
    else
        return false;
    topic += id.substr(id.size() - 2) + "0000";
    FHost.CallHelp(FProgramID.substr(0, 3), topic);
    return true;
}

void TfrmBaseGene::LoadRights(const rt::Variant& Rights) {
    FServer.LoadRights(Rights);
    // The hook runs after the rights are stored, so an override can read them.
    RightsLoaded();
}

void TfrmBaseGene::LocalizeDataSets() {
    if constexpr (edition::LocalizedDataSets) {
        if (!QvConverter) return;
        for (int i = 0; i < ComponentCount(); ++i) {
            auto* data = dynamic_cast<rt::TwwClientDataSet*>(Components(i));
            if (!data) continue;
            // Controls are disabled while the labels change and enabled again once this data set's
            // fields are done.
            data->DisableControls();
            for (int f = 0; f < data->FieldCount(); ++f) {
                rt::TField& field = data->Fields(f);
                field.SetDisplayLabel(rt::VarToStr(QvConverter->ToUI(rt::Variant(field.DisplayLabel()))));
                if (!field.IsStringField() && field.DataType() != rt::ftMemo) continue;
                // Handlers that were already assigned are kept, so a field's own conversion wins.
                if (!field.OnGetText) field.OnGetText = rt::Handler<&TfrmBaseGene::DataFieldGetText>(this);
                if (!field.OnSetText) field.OnSetText = rt::Handler<&TfrmBaseGene::DataFieldSetText>(this);
            }
            data->EnableControls();
        }
    }
}

void TfrmBaseGene::DataFieldGetText(rt::TField* Sender, std::string& Text, bool) {
    // Without a converter the stored text is shown unchanged, and the same holds on the way back.
    Text = rt::VarToStr(QvConverter ? QvConverter->ToUI(rt::Variant(Sender->AsString()))
                                    : rt::Variant(Sender->AsString()));
}

void TfrmBaseGene::DataFieldSetText(rt::TField* Sender, const std::string& Text) {
    Sender->SetAsString(
        rt::VarToStr(QvConverter ? FromUIText(QvConverter, rt::Variant(Text)) : rt::Variant(Text)));
}

// ---- conditions ------------------------------------------------------------------------------------------

int TfrmBaseGene::ConditionDateStyle() {
    return DateStyle();
}

std::string TfrmBaseGene::ConditionDateSeparator() {
    return DateSeparator();
}

void TfrmBaseGene::SetRequiredFields(const std::string& Spec) {
    FConditions.SetRequiredFields(Spec);
}

bool TfrmBaseGene::SaveConditionScheme(const std::string& PropList, const std::string& SchemeName,
                                       bool Replace) {
    std::string values;
    // A capture that fails stores nothing and returns false.
    if (!FConditions.Capture(PropList, values)) return false;
    return FSchemes.Store(PropList, values, SchemeName, Replace);
}

bool TfrmBaseGene::RestoreConditions(const std::string& PropList, const std::string& Values) {
    return FConditions.Restore(PropList, Values);
}

void TfrmBaseGene::BeforeRestoreValue(rt::TComponent*, const std::string&) {}

void TfrmBaseGene::AfterRestoreValue(rt::TComponent*, const std::string&) {}

void TfrmBaseGene::DateFieldEnter(rt::TObject* Sender) {
    FConditions.DateFieldEvent(Sender, true);
}

void TfrmBaseGene::DateFieldExit(rt::TObject* Sender) {
    FConditions.DateFieldEvent(Sender, false);
}

void TfrmBaseGene::RequiredExit(rt::TObject* Sender) {
    FConditions.RunButtonClicked(Sender);
}

// ---- condition schemes -----------------------------------------------------------------------------------

bool TfrmBaseGene::LoadSchemeList() {
    return FSchemes.Load();
}

void TfrmBaseGene::btnOpenClick(rt::TObject*) {
    FSchemes.OpenSelected();
}

void TfrmBaseGene::btnDeleteClick(rt::TObject*) {
    FSchemes.DeleteSelected();
}

void TfrmBaseGene::btnInsertClick(rt::TObject*) {
    // Leaving the condition field runs its check; a check that failed keeps the user at the field.
    if (pnlCondition && pnlCondition->CanFocus()) pnlCondition->SetFocus();
    // EAbort ends the click here when the field's check failed.
    if (FCheckFailed) throw rt::EAbort("");
}

void TfrmBaseGene::lstConditionEdited(rt::TObject*, rt::TListItem* Item, std::string& S) {
    FSchemes.Rename(Item, S);
}

void TfrmBaseGene::lstConditionKeyDown(rt::TObject*, rt::Word&, rt::TShiftState) {}

void TfrmBaseGene::ToolButton1Click(rt::TObject* Sender) {
    static const char* const kViews[] = {"ViewIcon", "ViewSmallIcon", "ViewList", "ViewReport"};
    // The tag cycles 0 to 3 and is advanced first: from tag 0 the click shows small icons, and
    // from tag 3 it goes back to icons.
    ToolButton1->SetTag((ToolButton1->Tag() + 1) % 4);
    const rt::TMethod handler =
        rt::FindPublishedMethod(this, std::string(kViews[ToolButton1->Tag()]) + "Execute");
    const rt::TNotifyEvent view(handler);
    if (view.Assigned()) view(Sender);
}

void TfrmBaseGene::ViewIconExecute(rt::TObject*) {
    FSchemes.SetViewStyle(rt::vsIcon, N7);
}

void TfrmBaseGene::ViewSmallIconExecute(rt::TObject*) {
    FSchemes.SetViewStyle(rt::vsSmallIcon, N8);
}

void TfrmBaseGene::ViewListExecute(rt::TObject*) {
    FSchemes.SetViewStyle(rt::vsList, N9);
}

void TfrmBaseGene::ViewReportExecute(rt::TObject*) {
    FSchemes.SetViewStyle(rt::vsReport, N10);
}

// ---- overridable operations without a base behaviour of their own ---------------------------------------

void TfrmBaseGene::Reserved10() {}

void TfrmBaseGene::Reserved13() {}

void TfrmBaseGene::RightsLoaded() {}

void TfrmBaseGene::ConfigureConnection(rt::TSocketConnection*) {}

bool TfrmBaseGene::AfterSchemeOpened() {
    return true;
}

bool TfrmBaseGene::ApplyHostConditions(const rt::Variant&) {
    return false;
}

bool TfrmBaseGene::RunHostAction(int) {
    return true;
}

bool TfrmBaseGene::CheckHostConditions(const rt::Variant& Data) {
    bool result = true;
    try {
        const rt::Variant rows = Data[0];
        // Each row names a component at index 1; the loop stops at the first row that fails.
        for (int i = rows.LowBound(); i <= rows.HighBound() && result; ++i) {
            const std::string name = rows[i][1].AsString();
            rt::TComponent* c = FindComponent(name);
            // A component passes when it is a select panel (by class name), a combo box, or has an
            // ItemIndex, Checked, Text or Lines property.
            result = c && (HasClassNamed(c, "TSelectPanel") || dynamic_cast<rt::TCustomComboBox*>(c) ||
                           c->ClassType()->FindProp("ItemIndex") || c->ClassType()->FindProp("Checked") ||
                           c->ClassType()->FindProp("Text") || c->ClassType()->FindProp("Lines"));
        }
    } catch (const std::exception&) {
        result = false;
    }
    if (!result) AddMessage("W;000014");
    return result;
}

// ---- messages ------------------------------------------------------------------------------------------

bool TfrmBaseGene::CancelIsActive() const {
    return btnCancel && ActiveControl() == static_cast<rt::TWinControl*>(btnCancel);
}

std::string TfrmBaseGene::GetMessageText(const std::string& Type, const std::string& Number) const {
    return FHost.MessageText(Type, Number);
}

void TfrmBaseGene::AddMessage(std::string IdText) {
    // While Cancel has the focus, messages are dropped, so leaving the form raises none.
    if (CancelIsActive()) return;
    // An empty id clears both collected lists, as AddErrorText does for an empty text.
    if (IdText.empty()) {
        FMessageIDs.clear();
        FErrorText.clear();
        return;
    }
    FMessageIDs += IdText + "; ";
    std::string rest = IdText;
    const std::string type = CutToken(rest, ";");
    std::string number = CutToken(rest, ";");
    // A number that does not read as positive marks a silent message: "W;-000014" shows nothing
    // and looks up "000014", since the erase below drops its first character.
    const bool show = rt::StrToIntDef(number, 0) > 0;
    std::vector<rt::Variant> args(kMessageArgs, rt::Variant(std::u16string()));
    int count = 0;
    do {
        // At least one argument is taken even when nothing follows the number; at most ten are
        // used, and the rest stay empty.
        args[static_cast<size_t>(count++)] = rt::Variant(rt::Utf8ToUtf16(CutToken(rest, ";")));
    } while (!rest.empty() && count < kMessageArgs);
    if (!show && !number.empty()) number.erase(0, 1);

    std::string text;
    std::string looked;
    try {
        looked = GetMessageText(type, number);
        text = FormatWith(looked, args);
    } catch (const std::exception&) {
        // A failed lookup or format keeps the raw text, followed by each argument and ";".
        text = looked + "\r";
        for (const rt::Variant& a : args) text += rt::VarToStr(a) + ";";
    }
    // A text that is already collected is not added again.
    if (FErrorText.find(text) == std::string::npos) FErrorText += text + "; ";
    if (show) ShowMessageDialog(text, DialogTypeOf(type), rt::TMsgDlgButtons{rt::mbOK});
}

void TfrmBaseGene::AddErrorText(const std::string& Text) {
    if (CancelIsActive()) return;
    const std::string text = rt::Trim(Text);
    if (text.empty()) {
        FMessageIDs.clear();
        FErrorText.clear();
        return;
    }
    // Free error texts are recorded under the id "E;-1".
    FMessageIDs += "E;-1; ";
    if (FErrorText.find(text) == std::string::npos) FErrorText += text + "; ";
}

int TfrmBaseGene::ShowMessageById(const std::string& Type, const std::string& Number,
                                  rt::TMsgDlgButtons Buttons, std::initializer_list<rt::TVarRec> Args) {
    const std::string looked = GetMessageText(Type, Number);
    std::string text;
    try {
        text = rt::Format(looked, Args);
    } catch (const rt::Exception&) {
        // A host text whose placeholders do not fit the arguments: the text as it is.
        text = looked;
    }
    // An empty button set takes the type's default buttons from DefaultButtonsOf.
    const rt::TMsgDlgButtons buttons = Buttons.Bits() != 0 ? Buttons : DefaultButtonsOf(Type);
    return ShowMessageDialog(text, DialogTypeOf(Type), buttons);
}

int TfrmBaseGene::ShowMessageDialog(const std::string& Text, rt::TMsgDlgType DlgType,
                                    rt::TMsgDlgButtons Buttons) {
    // During a page change only error dialogs appear; any other returns 0 as if dismissed.
    if (FChangingPage && DlgType != rt::mtError) return 0;
    rt::TOwnedPtr<rt::TMessageForm> dialog(rt::CreateMessageDialog(Text, DlgType, Buttons));
    // Until the form is first shown its caption is still the resource's, in the module's own language:
    // a message of the set-up (the server cannot be reached) is titled as the form will be.
    dialog->SetCaption(IsShown() || FCaptionBase.empty() ? Caption()
                                                         : FCaptionBase + "[" + FCompanyName + "]");
    // Under language code page 437 the buttons keep their own captions; any other code page
    // renames them from the language texts.
    if (GetLangCodePage() != "437")
        for (rt::TButton* button : dialog->Buttons()) {
            const rt::Variant caption(LocalizeButtonCaption(button->Name()));
            button->SetCaption(rt::VarToStr(QvConverter ? QvConverter->ToUI(caption) : caption));
        }
    if (QvConverter) TCodeConverter::ApplyModeFont(QvConverter->UIConvertMode(), dialog->Font());
    const int result = dialog->ShowModal();
    dialog.reset();
    if (rt::TWinControl* active = ActiveControl()) rt::PostMessage(active->Handle(), rt::WM_LBUTTONUP);
    // Only on a form that is shown: the messages of the parameter set-up come while the form is hidden,
    // where focusing would raise and cut the set-up short.
    if (DlgType == rt::mtError && FLastFocused && IsShown() && FLastFocused->CanFocus())
        FLastFocused->SetFocus();
    return result;
}

KVRT_PUBLISHED(TfrmBaseGene) {
    P.Field("pnlCondition", &TfrmBaseGene::pnlCondition);
    P.Field("lblCondition", &TfrmBaseGene::lblCondition);
    P.Field("ToolBar1", &TfrmBaseGene::ToolBar1);
    P.Field("btnInsert", &TfrmBaseGene::btnInsert);
    P.Field("btnOpen", &TfrmBaseGene::btnOpen);
    P.Field("btnDelete", &TfrmBaseGene::btnDelete);
    P.Field("ToolButton1", &TfrmBaseGene::ToolButton1);
    P.Field("lstCondition", &TfrmBaseGene::lstCondition);
    P.Field("Splitter1", &TfrmBaseGene::Splitter1);
    P.Field("pgOption", &TfrmBaseGene::pgOption);
    P.Field("tsOption1", &TfrmBaseGene::tsOption1);
    P.Field("tsOption2", &TfrmBaseGene::tsOption2);
    P.Field("lblToday", &TfrmBaseGene::lblToday);
    P.Field("edPrintDate", &TfrmBaseGene::edPrintDate);
    P.Field("btnPrintDate", &TfrmBaseGene::btnPrintDate);
    P.Field("Panel1", &TfrmBaseGene::Panel1);
    P.Field("btnOk", &TfrmBaseGene::btnOk);
    P.Field("btnCancel", &TfrmBaseGene::btnCancel);
    P.Field("MainMidas", &TfrmBaseGene::MainMidas);
    P.Field("ObjBroker", &TfrmBaseGene::ObjBroker);
    P.Field("ClientDataSet1", &TfrmBaseGene::ClientDataSet1);
    P.Field("muOperation", &TfrmBaseGene::muOperation);
    P.Field("N2", &TfrmBaseGene::N2);
    P.Field("N3", &TfrmBaseGene::N3);
    P.Field("mnList", &TfrmBaseGene::mnList);
    P.Field("N7", &TfrmBaseGene::N7);
    P.Field("N8", &TfrmBaseGene::N8);
    P.Field("N9", &TfrmBaseGene::N9);
    P.Field("N10", &TfrmBaseGene::N10);
    P.Field("ImageList1", &TfrmBaseGene::ImageList1);
    P.Field("ImageList2", &TfrmBaseGene::ImageList2);
    P.Property("WantLog", &TfrmBaseGene::WantLog, &TfrmBaseGene::SetWantLog);
    P.Method<&TfrmBaseGene::FormCreate>("FormCreate");
    P.Method<&TfrmBaseGene::FormDestroy>("FormDestroy");
    P.Method<&TfrmBaseGene::FormClose>("FormClose");
    P.Method<&TfrmBaseGene::FormShow>("FormShow");
    P.Method<&TfrmBaseGene::FormKeyDown>("FormKeyDown");
    P.Method<&TfrmBaseGene::FormKeyPress>("FormKeyPress");
    P.Method<&TfrmBaseGene::FormResize>("FormResize");
    P.Method<&TfrmBaseGene::pgOptionChange>("pgOptionChange");
    P.Method<&TfrmBaseGene::pgOptionChanging>("pgOptionChanging");
    P.Method<&TfrmBaseGene::tsOption2Show>("tsOption2Show");
    P.Method<&TfrmBaseGene::btnOkClick>("btnOkClick");
    P.Method<&TfrmBaseGene::btnCancelClick>("btnCancelClick");
    P.Method<&TfrmBaseGene::btnOpenClick>("btnOpenClick");
    P.Method<&TfrmBaseGene::btnDeleteClick>("btnDeleteClick");
    P.Method<&TfrmBaseGene::btnInsertClick>("btnInsertClick");
    P.Method<&TfrmBaseGene::lstConditionEdited>("lstConditionEdited");
    P.Method<&TfrmBaseGene::lstConditionKeyDown>("lstConditionKeyDown");
    P.Method<&TfrmBaseGene::ToolButton1Click>("ToolButton1Click");
    // These registrations are what ToolButton1Click finds by name; renaming a view handler here
    // breaks the view cycle.
    P.Method<&TfrmBaseGene::ViewIconExecute>("ViewIconExecute");
    P.Method<&TfrmBaseGene::ViewSmallIconExecute>("ViewSmallIconExecute");
    P.Method<&TfrmBaseGene::ViewListExecute>("ViewListExecute");
    P.Method<&TfrmBaseGene::ViewReportExecute>("ViewReportExecute");
    P.Property("OnDateFieldEnter", &TfrmBaseGene::OnDateFieldEnter, &TfrmBaseGene::OnDateFieldEnter);
    P.Property("OnDateFieldExit", &TfrmBaseGene::OnDateFieldExit, &TfrmBaseGene::OnDateFieldExit);
    P.Property("OnRequiredExit", &TfrmBaseGene::OnRequiredExit, &TfrmBaseGene::OnRequiredExit);
    // The lookup request is routed by its message id to WMLookupRequest; moves and focus changes
    // are routed the same way.
    P.Message<&TfrmBaseGene::WMLookupRequest>(WM_LOOKUPREQUEST);
    P.Message<&TfrmBaseGene::WMMove>(rt::WM_MOVE);
    P.Message<&TfrmBaseGene::CMFocusChanged>(rt::CM_FOCUSCHANGED);
}

} // namespace kvx
