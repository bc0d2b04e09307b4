/*
 * Implements forms, the screen and the application object of the UI runtime. A form starts hidden
 * and marked fsCreating; AfterConstruction reads its resources, runs OnCreate and then shows the
 * form if a resource asked for it. Showing goes through SetVisible, which places the form, creates
 * its handles, runs OnShow and activates the form. TScreen records which form is active and keeps
 * an activation order, which picks the next active form when one hides. FocusControl moves the
 * focus by running CM_EXIT up to a shared container and CM_ENTER down to the target, and a
 * generation counter stops it when a handler starts another focus change. ShowModal pushes the
 * form onto the application's modal stack and hands control to the backend's modal loop, which
 * uses CloseModal for the close checks.
 */
#include "ui/Forms.h"

#include "core/SysUtils.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/EventLoop.h"
#include "ui/FormResource.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include "ui/Timers.h"

#include <algorithm>
#include <unistd.h>

namespace rt {

// Set by the static GlobalObjects constructor below and null before it runs.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {

// Only its address is used: ModuleOf takes it to find the module this file is linked into.
const char kUiAnchor = 0;

// Its single static instance creates the application and screen during static initialization, and
// no destructor frees them.
struct GlobalObjects {
    GlobalObjects() {
        // The classes of this library are found from every module, like the base library's.
        DeclareRuntimeModule(ModuleOf(&kUiAnchor));
        Application = New<TApplication>(nullptr);
        Screen = New<TScreen>(nullptr);
        // An exception raised while an object is freed (an OnDestroy handler) is reported as one raised
        // in the message loop is.
        SetFreeErrorHandler([](Exception& e) { Application->HandleException(e); });
    }
} globalObjects; // never destroyed: forms may outlive static destruction order

// Collects every TButton below parent, depth first and in control order, including those inside
// nested containers. DialogKey clicks the first default or cancel button in this order.
void CollectButtons(TWinControl* parent, std::vector<TButton*>& out) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (auto* b = dynamic_cast<TButton*>(c)) out.push_back(b);
        if (auto* w = dynamic_cast<TWinControl*>(c)) CollectButtons(w, out);
    }
}

} // namespace

// TModalResult is an int alias, so its type info is a copy of Integer's with only the name
// changed. The published ModalResult property is described under the name TModalResult.
const TTypeInfo* TypeInfo_TModalResult() {
    static const TTypeInfo info = [] {
        TTypeInfo t = *TypeInfo_Integer();
        t.Name = "TModalResult";
        return t;
    }();
    return &info;
}

// --- TCustomForm ---

KVRT_PUBLISHED(TCustomForm) {
    P.Property("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl);
    P.Property("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons);
    P.Property("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle);
    P.Property("Caption", &TCustomForm::Caption, &TCustomForm::SetCaption);
    P.Property("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight);
    P.Property("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth);
    P.Property("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle);
    P.Property("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview);
    P.Property("Menu", &TCustomForm::Menu, &TCustomForm::SetMenu);
    P.Property("ModalResult", &TCustomForm::ModalResult, &TCustomForm::SetModalResult,
               TypeInfo_TModalResult());
    P.Property("OldCreateOrder", &TCustomForm::OldCreateOrder, &TCustomForm::SetOldCreateOrder);
    P.Property("PixelsPerInch", &TCustomForm::PixelsPerInch, &TCustomForm::SetPixelsPerInch);
    P.Property("Position", &TCustomForm::Position, &TCustomForm::SetPosition);
    P.Property("Scaled", &TCustomForm::Scaled, &TCustomForm::SetScaled);
    P.Property("AutoScroll", &TCustomForm::AutoScroll, &TCustomForm::SetAutoScroll);
    P.Property("TextHeight", &TCustomForm::TextHeight, &TCustomForm::SetTextHeight);
    P.Property("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState);
    P.Property("OnActivate", &TCustomForm::OnActivate, &TCustomForm::OnActivate);
    P.Property("OnClose", &TCustomForm::OnClose, &TCustomForm::OnClose);
    P.Property("OnCloseQuery", &TCustomForm::OnCloseQuery, &TCustomForm::OnCloseQuery);
    P.Property("OnCreate", &TCustomForm::OnCreate, &TCustomForm::OnCreate);
    P.Property("OnDeactivate", &TCustomForm::OnDeactivate, &TCustomForm::OnDeactivate);
    P.Property("OnDestroy", &TCustomForm::OnDestroy, &TCustomForm::OnDestroy);
    P.Property("OnHide", &TCustomForm::OnHide, &TCustomForm::OnHide);
    P.Property("OnPaint", &TCustomForm::OnPaint, &TCustomForm::OnPaint);
    P.Property("OnShow", &TCustomForm::OnShow, &TCustomForm::OnShow);
    P.Message<&TCustomForm::WMClose>(WM_CLOSE);
    P.Message<&TCustomForm::CMRelease>(CM_RELEASE);
    P.Message<&TCustomForm::WMNextDlgCtl>(WM_NEXTDLGCTL);
}

// Starts hidden and marked fsCreating, so a Visible = True read from a resource only sets
// FShowWhenCreated. The form is registered with Screen here and removed in the destructor.
TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
    FFormState.Include(fsCreating);
    // Calls the base setter directly, because the override would only record the request while
    // fsCreating is set.
    TControl::SetVisible(false);
    SetBounds(0, 0, 320, 240);
    SetParentFont(false);
    SetColor(clBtnFace);
    Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
    Destroying();
    // Clears the application's references first, so MainForm and ModalForm never return this form
    // once it is being destroyed.
    if (Application->MainForm() == this) Application->SetMainForm(nullptr);
    auto& modal = Application->FModalStack;
    modal.erase(std::remove(modal.begin(), modal.end(), this), modal.end());
    // The components go while the form is still whole: their removal touches its focus state.
    DestroyComponents();
    Screen->RemoveForm(this);
}

// FCreated makes the body run once. The order matters: resources first, then fsCreating is
// cleared, then OnCreate runs, then any deferred show happens.
void TCustomForm::AfterConstruction() {
    TWinControl::AfterConstruction();
    if (FCreated) return;
    FCreated = true;
    ReadResources();
    FResourcesRead = true;
    // Must come before DoCreate and Show: while fsCreating is set, the Show below would again only
    // record the request.
    FFormState.Exclude(fsCreating);
    DoCreate();
    // A resource that says Visible = True shows the form once it is created.
    if (FShowWhenCreated) {
        FShowWhenCreated = false;
        Show();
    }
}

void TCustomForm::ReadResources() {
    InitInheritedComponent(this);
}

void TCustomForm::BeforeDestruction() {
    // csDestroying first, and references cleared: the handlers below see a form on its way out.
    TWinControl::BeforeDestruction();
    // FDestroyFired keeps the hide and OnDestroy steps from running twice if BeforeDestruction is
    // reached again.
    if (FDestroyFired) return;
    FDestroyFired = true;
    // Each handler's failure is reported on its own, so that OnDestroy runs even when OnHide raised.
    try {
        // Hiding first runs OnHide and passes activation to another form before OnDestroy runs.
        if (Visible()) Hide();
    } catch (...) {
        ReportFreeError();
    }
    try {
        DoDestroy();
    } catch (...) {
        ReportFreeError();
    }
}

void TCustomForm::DoCreate() {
    OnCreate(this);
}
void TCustomForm::DoDestroy() {
    OnDestroy(this);
}
void TCustomForm::DoShow() {
    OnShow(this);
}
void TCustomForm::DoHide() {
    OnHide(this);
}
void TCustomForm::DoClose(TCloseAction& action) {
    OnClose(this, action);
}
void TCustomForm::Activate() {
    OnActivate(this);
}
void TCustomForm::Deactivate() {
    OnDeactivate(this);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
    if (v == FBorderStyle) return;
    FBorderStyle = v;
    // The peer is told to restyle only when the value really changes.
    if (Peer()) Peer()->StyleChanged();
}

void TCustomForm::SetWindowState(TWindowState v) {
    if (v == FWindowState) return;
    FWindowState = v;
    if (Peer()) Peer()->StyleChanged();
}

void TCustomForm::ShowInPeer(TControlPeer& peer) {
    TWinControl::ShowInPeer(peer);
    if (FMenu) FMenu->HandleNeeded();
}

// Created on the first call and owned by the form.
TCanvas* TCustomForm::Canvas() {
    if (!FCanvas) {
        FCanvas = std::make_unique<TCanvas>();
        FCanvas->SetControl(this);
    }
    return FCanvas.get();
}

TMainMenu* TCustomForm::Menu() const {
    return FMenu.get();
}
void TCustomForm::SetMenu(TMainMenu* v) {
    FMenu = v;
    if (v && Peer()) v->HandleNeeded();
}

namespace {
// Border thickness in pixels on each side, for ClientWidth and ClientHeight: 0 for bsNone, 4 for
// the sizeable styles and 3 for any other style.
int FrameWidth(TFormBorderStyle s) {
    switch (s) {
    case bsNone:
        return 0;
    case bsSizeable:
    case bsSizeToolWin:
        return 4;
    default:
        return 3;
    }
}
// Title bar height: 0 for bsNone, 16 for the tool-window styles and 19 otherwise.
int CaptionHeight(TFormBorderStyle s) {
    switch (s) {
    case bsNone:
        return 0;
    case bsToolWindow:
    case bsSizeToolWin:
        return 16;
    default:
        return 19;
    }
}
} // namespace

int TCustomForm::ClientWidth() const {
    // For example, a 320-pixel-wide bsSizeable form gives 320 - 2*4 = 312. The result is clamped
    // at 0 for very narrow forms.
    return std::max(0, Width() - 2 * FrameWidth(FBorderStyle));
}

int TCustomForm::ClientHeight() const {
    // A menu counts as one fixed 19-pixel bar. A 240-high bsSizeable form with a menu gives 240 -
    // 8 - 19 - 19 = 194, or 213 without the menu.
    int menu = Menu() ? 19 : 0;
    return std::max(0, Height() - 2 * FrameWidth(FBorderStyle) - CaptionHeight(FBorderStyle) - menu);
}

bool TCustomForm::IsActive() const {
    return Screen->ActiveForm() == this && Visible();
}

void TCustomForm::SetActiveControl(TWinControl* control) {
    if (control == FActiveControl) return;
    // The control must belong to this form and must not be the form itself. Unless the form is
    // loading, it must also be able to take the focus.
    if (control &&
        (control == this || GetParentForm(control) != this || (!IsLoading() && !control->CanFocus())))
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    // While loading, while the form is inactive, or when clearing, only the field is stored;
    // SetWindowFocus uses it when the form is activated.
    if (IsLoading() || !IsActive() || !control) {
        FActiveControl = control;
        return;
    }
    FocusControl(control);
}

void TCustomForm::FocusControl(TWinControl* control) {
    if (!control) return;
    // On an inactive form, only the target is remembered.
    if (!IsActive()) {
        if (control != this) FActiveControl = control;
        return;
    }
    // After each exit or enter handler the saved value is compared with the current one. A
    // mismatch means a handler began another focus change or called KeepFocus, so this call stops
    // and changes nothing more.
    unsigned generation = ++FFocusGeneration;
    FFocusedControl = control;
    if (control != this) FActiveControl = control;
    if (control->Peer()) control->Peer()->SetFocus();

    // The innermost control that stays entered: the nearest container of both.
    TWinControl* common = this;
    // Walks outward from the innermost entered control. The first ancestor that contains the
    // target stays entered; if none does, common remains the form.
    for (TWinControl* c = FEnteredControl; c; c = c->Parent())
        if (c->ContainsControl(control)) {
            common = c;
            break;
        }
    // Exit handlers run innermost first and stop at the common container. The form itself never
    // receives CM_EXIT.
    while (FEnteredControl && FEnteredControl != common && FEnteredControl != this) {
        TWinControl* leaving = FEnteredControl;
        // Counted as left before its OnExit runs, so that a handler moving the focus does not leave it twice.
        FEnteredControl = leaving->Parent();
        try {
            leaving->Perform(CM_EXIT);
        } catch (...) {
            // If a handler raises, the control counts as entered again, but only if no newer focus
            // change began; the exception then propagates.
            if (generation == FFocusGeneration) FEnteredControl = leaving;
            throw;
        }
        if (generation != FFocusGeneration) return;
    }
    std::vector<TWinControl*> path;
    // Builds the chain from the target up to the common container, leaving out the container. It
    // is entered outermost first, so a panel's OnEnter runs before the edit inside it.
    for (TWinControl* c = control; c && c != common && c != this; c = c->Parent()) path.push_back(c);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        // Set before CM_ENTER is sent, so the handler already sees its control as entered.
        FEnteredControl = *it;
        (*it)->Perform(CM_ENTER);
        if (generation != FFocusGeneration) return;
    }
    // Reached only when the whole chain ran without a handler starting another focus change.
    Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
    Screen->OnActiveControlChange(Screen);
}

// Ignores controls of other forms. Raising the generation makes a FocusControl still running its
// chain stop at its next check.
void TCustomForm::KeepFocus(TWinControl* control) {
    if (!control || GetParentForm(control) != this) return;
    ++FFocusGeneration;
    FFocusedControl = control;
    FActiveControl = control;
    FEnteredControl = control;
    if (control->Peer()) control->Peer()->SetFocus();
}

// Only references inside control's subtree are cleared. When the control is removed, the focus
// falls back to its parent.
void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
    if (!control || control == this) return;
    TWinControl* parent = control->Parent();
    if (control->ContainsControl(FActiveControl)) FActiveControl = nullptr;
    if (control->ContainsControl(FFocusedControl)) FFocusedControl = removing ? parent : nullptr;
    // The focus never rests on the form itself.
    if (FFocusedControl == this) FFocusedControl = nullptr;
    // The form is never an entered control, so a control directly on the form leaves
    // FEnteredControl null.
    if (control->ContainsControl(FEnteredControl)) FEnteredControl = parent == this ? nullptr : parent;
}

void TCustomForm::Show() {
    // BringToFront then activates the form; for a hidden form it does nothing.
    SetVisible(true);
    BringToFront();
}

void TCustomForm::BringToFront() {
    if (Visible()) ActivateForm();
}

void TCustomForm::SetVisible(bool v) {
    // During loading or creation, only the request is recorded; AfterConstruction carries it out
    // after OnCreate.
    if (IsLoading() || FFormState.Contains(fsCreating)) {
        FShowWhenCreated = v;
        return;
    }
    // Making an already visible form visible only activates it again.
    if (v == Visible()) {
        if (v) ActivateForm();
        return;
    }
    if (v) {
        if (!FCreated) AfterConstruction();
        PlaceOnScreen();
        CreateHandleTree();
        // fsShowing stays set while OnShow runs, so IsShown is false and controls do not take the
        // focus yet. It is cleared on both success and exception, and activation waits until
        // OnShow is done.
        FFormState.Include(fsShowing);
        try {
            TControl::SetVisible(true);
            FFormState.Include(fsVisible);
            DoShow();
        } catch (...) {
            FFormState.Exclude(fsShowing);
            throw;
        }
        FFormState.Exclude(fsShowing);
        ActivateForm();
    } else {
        // OnHide runs while the form is still visible; if OnHide raises, the form stays visible.
        FFormState.Include(fsShowing);
        try {
            DoHide();
        } catch (...) {
            FFormState.Exclude(fsShowing);
            throw;
        }
        FFormState.Exclude(fsShowing);
        FFormState.Exclude(fsVisible);
        TControl::SetVisible(false);
        // If this was the active form, activation passes to the most recently activated other
        // visible form, or to none.
        if (Screen->ActiveForm() == this) {
            DeactivateForm();
            TCustomForm* next = Screen->NextActiveForm(this);
            Screen->SetActiveForm(next);
            if (next) next->ActivateForm();
        }
    }
}

// Only the centring positions move the form; the others keep its bounds.
void TCustomForm::PlaceOnScreen() {
    TCustomForm* around = nullptr;
    switch (FPosition) {
    case poMainFormCenter:
        around = Application->MainForm();
        break;
    case poOwnerFormCenter:
        around = dynamic_cast<TCustomForm*>(Owner());
        break;
    case poScreenCenter:
    case poDesktopCenter:
        break;
    default:
        return;
    }
    // A centring target that is the form itself, or is hidden, falls back to the whole screen. For
    // example, a 320x240 form on a 1024x768 screen is placed at (352, 264).
    if (around == this || (around && !around->Visible())) around = nullptr;
    TRect area = around ? around->BoundsRect() : Rect(0, 0, Screen->Width(), Screen->Height());
    SetBounds(area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2, Width(),
              Height());
}

void TCustomForm::ActivateForm() {
    if (!Visible()) return;
    // OnActivate runs only when the form was not already the active one or had been deactivated.
    const bool returning = Screen->ActiveForm() != this || !FActive;
    if (returning) {
        Screen->SetActiveForm(this);
        FActive = true;
        Activate();
    }
    if (Peer()) Peer()->ActivateWindow();
    TWinControl* before = FFocusedControl;
    SetWindowFocus();
    // Back on top with the focus where it was (a modal form over it closed): no events, but the window's
    // keyboard focus goes back to that control.
    if (returning && before && before == FFocusedControl && before->Peer()) before->Peer()->SetFocus();
}

void TCustomForm::DeactivateForm() {
    if (!FActive) return;
    FActive = false;
    Deactivate();
}

// The target is tried in this order: ActiveControl, then the last focused control, then the first
// tab stop. If the target already has the focus, no enter or exit events run.
void TCustomForm::SetWindowFocus() {
    if (!IsActive()) return;
    TWinControl* target = nullptr;
    if (FActiveControl && FActiveControl->CanFocus())
        target = FActiveControl;
    else if (FFocusedControl && FFocusedControl->CanFocus())
        target = FFocusedControl;
    else
        target = FindNextControl(nullptr, true, true, false);
    if (!target || target == FFocusedControl) return; // returning to the form: no events
    FocusControl(target);
}

TModalResult TCustomForm::ShowModal() {
    // Requires a form that is hidden, enabled and not already modal.
    if (Visible() || !Enabled() || FFormState.Contains(fsModal))
        throw EInvalidOperation("Cannot make a visible window modal");
    if (!FCreated) AfterConstruction();
    TCustomForm* previous = Screen->ActiveForm();
    FModalResult = mrNone;
    FFormState.Include(fsModal);
    Application->FModalStack.push_back(this);
    // Removes the form from the modal stack, clears fsModal and activates the form that was active
    // before, if it is still visible.
    auto finish = [&] {
        auto& stack = Application->FModalStack;
        stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
        FFormState.Exclude(fsModal);
        if (previous && previous != this && previous->Visible()) previous->ActivateForm();
    };
    // alive is checked after the modal loop, because a handler may free the form.
    TComponentPtr<TCustomForm> alive(this);
    try {
        Show();
        Backend().RunModal(*this);
        if (!alive) return mrCancel; // freed by its own handler: nothing left to touch
        if (Visible()) Hide();
    } catch (...) {
        // A freed form is not touched. Otherwise the form is hidden, and any error from that Hide
        // is swallowed, so the rethrown exception is the original one.
        if (!alive) throw;
        FFormState.Exclude(fsModal);
        if (Visible()) {
            try {
                Hide();
            } catch (...) {
            }
        }
        finish();
        throw;
    }
    finish();
    return FModalResult;
}

bool TCustomForm::CloseQuery() {
    // OnCloseQuery refuses the close by setting canClose to false.
    bool canClose = true;
    OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::CloseModal() {
    // A ModalResult other than mrNone is the request to close. A refusal, or caNone from OnClose,
    // resets it to mrNone so the modal loop goes on; caFree also posts a release.
    if (FModalResult == mrNone) return;
    if (!CloseQuery()) {
        FModalResult = mrNone;
        return;
    }
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone)
        FModalResult = mrNone;
    else if (action == caFree)
        Release();
}

void TCustomForm::Close() {
    // On a modal form, only ModalResult is set; CloseModal runs the close events later.
    if (FFormState.Contains(fsModal)) {
        FModalResult = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    // The default action is caHide, or caMinimize for an MDI child.
    TCloseAction action = FFormStyle == fsMDIChild ? caMinimize : caHide;
    DoClose(action);
    if (action == caNone) return;
    // Closing the main form terminates the application unless OnClose chose caNone. Terminate is
    // requested before the action is applied.
    if (Application->MainForm() == this) Application->Terminate();
    switch (action) {
    case caHide:
        Hide();
        break;
    case caMinimize:
        SetWindowState(wsMinimized);
        break;
    case caFree:
        Release();
        break;
    default:
        break;
    }
}

void TCustomForm::Release() {
    // Posting instead of freeing lets the handler that called Release return before the form is
    // gone; CMRelease frees it when the message arrives.
    PostMessage(Handle(), CM_RELEASE);
}

void TCustomForm::WMClose(TMessage&) {
    Close();
}

void TCustomForm::CMRelease(TMessage&) {
    Free();
}

void TCustomForm::WMNextDlgCtl(TMessage& m) {
    // With LParam 0, WParam gives the direction: 0 moves forward and any other value moves
    // backward. Other LParam values are ignored.
    if (m.LParam == 0) SelectNext(FActiveControl, m.WParam == 0, true);
}

// Returns true when the key was used. Tab moves through the tab stops starting from ActiveControl,
// Shift+Tab moves backward, and Alt+Tab is left unhandled.
bool TCustomForm::DialogKey(Word key, TShiftState shift) {
    switch (key) {
    case VK_TAB:
        if (shift.Contains(ssCtrl)) {
            // Ctrl+Tab turns the pages of the page control around the focused control.
            for (TWinControl* c = FFocusedControl; c; c = c->Parent())
                if (auto* pages = dynamic_cast<TPageControl*>(c)) {
                    pages->SelectNextPage(!shift.Contains(ssShift));
                    return true;
                }
            return false;
        }
        if (shift.Contains(ssAlt)) return false;
        SelectNext(FActiveControl, !shift.Contains(ssShift), true);
        return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        if (!FActiveControl) return false;
        // Arrows move among the controls of the active control's parent, tab stop or not, round
        // (the radio buttons of a group: the one reached is checked).
        if (TWinControl* parent = FActiveControl->Parent(); parent && parent != this)
            parent->SelectNext(FActiveControl, key == VK_RIGHT || key == VK_DOWN, false);
        else
            SelectNext(FActiveControl, key == VK_RIGHT || key == VK_DOWN, true);
        return true;
    case VK_RETURN:
    case VK_ESCAPE: {
        // Enter first clicks a focused button directly. Otherwise the first showing, enabled
        // Default button (for Enter) or Cancel button (for Esc) in control order is clicked.
        if (key == VK_RETURN)
            if (auto* focused = dynamic_cast<TButton*>(FFocusedControl); focused && focused->CanFocus()) {
                focused->Click();
                return true;
            }
        std::vector<TButton*> buttons;
        CollectButtons(this, buttons);
        for (TButton* b : buttons)
            if ((key == VK_RETURN ? b->Default() : b->Cancel()) && b->Showing() && b->Enabled()) {
                b->Click();
                return true;
            }
        return false;
    }
    default:
        return false;
    }
}

namespace {
// Depth first over the visible, enabled controls, and the first match wins. A page control's
// visible tabs are checked before its own caption; a tab that is already active still counts as
// handled.
bool AccelIn(TWinControl* parent, Word key) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Visible() || !c->Enabled()) continue;
        if (auto* pages = dynamic_cast<TPageControl*>(c)) {
            for (int p = 0; p < pages->PageCount(); ++p) {
                TTabSheet* page = pages->Pages(p);
                if (page->TabVisible() && IsAccel(key, page->Caption())) {
                    if (page != pages->ActivePage()) pages->ChangePageByUser(page);
                    return true;
                }
            }
        }
        if (IsAccel(key, c->Caption())) {
            // The control's AcceleratorPressed has the first say. If it declines, a matching
            // caption on a control with no action below, or a label with no focusable target,
            // falls through to a search of its children.
            if (c->AcceleratorPressed()) return true;
            if (auto* label = dynamic_cast<TCustomLabel*>(c)) {
                if (TWinControl* target = label->FocusControl(); target && target->CanFocus()) {
                    target->SetFocus();
                    return true;
                }
            } else if (auto* button = dynamic_cast<TButton*>(c)) {
                button->Click();
                return true;
            } else if (dynamic_cast<TCustomCheckBox*>(c) || dynamic_cast<TRadioButton*>(c)) {
                auto* w = static_cast<TWinControl*>(c);
                if (w->CanFocus()) w->SetFocus();
                // Clicked only if the focus really arrived, since an exit or enter handler can
                // stop the focus move.
                if (w->Focused()) w->UserClick();
                return true;
            } else if (auto* group = dynamic_cast<TCustomGroupBox*>(c)) {
                if (TWinControl* first = group->FindNextControl(nullptr, true, true, false))
                    first->SetFocus();
                return true;
            } else if (dynamic_cast<TGraphicControl*>(c)) {
                c->UserClick(); // speed and tool buttons
                return true;
            }
        }
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (AccelIn(w, key)) return true;
    }
    return false;
}
} // namespace

bool TCustomForm::DialogChar(Word key) {
    return AccelIn(this, key);
}

void TCustomForm::DefaultHandler(TMessage& m) {
    // CM_DIALOGCHAR and CM_DIALOGKEY answer 1 when the key was used and 0 otherwise; all other
    // messages go to the base class.
    if (m.Msg == CM_DIALOGCHAR) {
        m.Result = DialogChar(static_cast<Word>(m.WParam)) ? 1 : 0;
        return;
    }
    if (m.Msg == CM_DIALOGKEY) {
        m.Result = DialogKey(static_cast<Word>(m.WParam), ParamToShift(m.LParam)) ? 1 : 0;
        return;
    }
    TWinControl::DefaultHandler(m);
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    // Clears the three focus references when a component they point to is removed.
    if (operation == opRemove && component) {
        if (component == FActiveControl) FActiveControl = nullptr;
        if (component == FFocusedControl) FFocusedControl = nullptr;
        if (component == FEnteredControl) FEnteredControl = nullptr;
    }
}

KVRT_PUBLISHED(TForm) {}

// --- TScreen ---

KVRT_PUBLISHED(TScreen) {
    P.Property("IconFont", &TScreen::IconFont, &TScreen::SetIconFont);
    P.Property("HintFont", &TScreen::HintFont, &TScreen::SetHintFont);
    P.Property("MenuFont", &TScreen::MenuFont, &TScreen::SetMenuFont);
}

TScreen::TScreen(TComponent* AOwner)
    : TComponent(AOwner), FIconFont(new TFont), FHintFont(new TFont), FMenuFont(new TFont) {}
TScreen::~TScreen() {
    FFonts.reset();
}

int TScreen::Width() const {
    return Backend().ScreenWidth();
}
int TScreen::Height() const {
    return Backend().ScreenHeight();
}

// Filled from the backend's font names on the first call and then kept; mutable so a const screen
// can fill it.
TStringsObject* TScreen::Fonts() const {
    if (!FFonts) {
        FFonts = std::make_unique<TStringsObject>();
        for (const std::string& name : Backend().FontNames()) FFonts->Add(name);
    }
    return FFonts.get();
}

TCustomForm* TScreen::Forms(int index) const {
    // An out-of-range index raises EListError, the same error a list raises.
    if (index < 0 || index >= FormCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FForms[static_cast<size_t>(index)];
}

TCustomForm* TScreen::FindForm(std::string_view name) const {
    // Matches names case-insensitively and returns the first match in registration order.
    for (TCustomForm* f : FForms)
        if (SameText(f->Name(), name)) return f;
    return nullptr;
}

TWinControl* TScreen::ActiveControl() const {
    return FActiveForm ? FActiveForm->FocusedControl() : nullptr;
}

void TScreen::AddForm(TCustomForm* form) {
    FForms.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form) {
    FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
    FActivationOrder.erase(std::remove(FActivationOrder.begin(), FActivationOrder.end(), form),
                           FActivationOrder.end());
    if (FActiveForm == form) FActiveForm = nullptr;
}

void TScreen::SetActiveForm(TCustomForm* form) {
    // The active form is switched before the old form's OnDeactivate runs, so that handler already
    // sees the new active form. The form moves to the end of the activation order, and
    // OnActiveFormChange fires only when something changed.
    if (FActiveForm == form) return;
    TCustomForm* old = FActiveForm;
    FActiveForm = form;
    if (old) old->DeactivateForm();
    if (form) {
        FActivationOrder.erase(std::remove(FActivationOrder.begin(), FActivationOrder.end(), form),
                               FActivationOrder.end());
        FActivationOrder.push_back(form);
    }
    OnActiveFormChange(this);
}

TCustomForm* TScreen::NextActiveForm(TCustomForm* except) const {
    // Searches newest first; SetVisible uses it when the active form hides.
    for (auto it = FActivationOrder.rbegin(); it != FActivationOrder.rend(); ++it)
        if (*it != except && (*it)->Visible()) return *it;
    return nullptr;
}

// --- TApplication ---

KVRT_PUBLISHED(TApplication) {}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
    // The title defaults to the executable's file name without its extension: "/usr/bin/demo.bin"
    // gives "demo".
    FTitle = ChangeFileExt(ExtractFileName(ExeName()), "");
}

TApplication::~TApplication() = default;

std::string TApplication::ExeName() const {
    char buf[4096];
    // readlink adds no terminator, so the returned length builds the string. The result is empty
    // on failure.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

void TApplication::ProcessMessages() {
    EventLoop().ProcessMessages();
}

void TApplication::Run() {
    // The loop callback runs OnIdle and returns whether Terminate has been called; true ends the
    // loop.
    EventLoop().Run([this] {
        OnIdle(this);
        return FTerminated;
    });
}

void TApplication::HandleException(Exception& e) {
    // An abort is the silent exception: it only unwinds, the code that raised it has told the user.
    if (dynamic_cast<EAbort*>(&e)) return;
    if (OnException.Assigned())
        OnException(this, e);
    else
        ShowException(e);
}

void TApplication::ShowException(Exception& e) {
    std::string msg = e.Message();
    // A full stop is added when the last byte is above '.' in byte value. "Failed" becomes
    // "Failed.", "Error!" stays as it is ('!' is below '.'), and a message ending in a multibyte
    // UTF-8 character also gets a full stop.
    if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.') msg += '.';
    MessageBox(msg, FTitle, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, int flags) {
    // An empty caption falls back to the application title.
    return rt::MessageBox(0, text, caption.empty() ? FTitle : caption, flags);
}

} // namespace rt
