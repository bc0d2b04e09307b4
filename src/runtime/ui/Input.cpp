/*
 * Drives the user interface the way a user would, for scripts and for the platform side. Each
 * entry point finds its target, either directly or by a slash-separated path, and checks that a
 * user could reach it. It then runs the action inside UserAction, which hands raised Exceptions to
 * the application's handler and afterwards processes posted messages. Checks made before
 * UserAction raise to the caller, while errors inside it go to that handler. Key input goes to the
 * focused control of the modal form, or of the active form when none is modal. Because handlers
 * can free the target, later steps re-check it through TComponentPtr or THeldTarget.
 */
#include "ui/Input.h"

#include "core/SysUtils.h"
#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/Grids.h"
#include "ui/Menus.h"

namespace rt {

// The first segment names a form, looked up through Screen and then among the Application's
// components. Each later segment is looked up among the current component's owned components,
// then, for a windowed control, among its child controls. So "Main/Panel1/OK" finds form Main,
// then Panel1, then OK. An empty path, a leading or trailing slash, or "//" gives an empty segment
// and so nullptr.
TComponent* FindComponentByPath(std::string_view path) {
    TComponent* current = nullptr;
    size_t start = 0;
    bool first = true;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string_view segment =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment.empty()) return nullptr;
        if (first) {
            current = Screen->FindForm(segment);
            if (!current) current = Application->FindComponent(segment);
            first = false;
        } else {
            TComponent* next = current->FindComponent(segment);
            if (!next)
                if (auto* w = dynamic_cast<TWinControl*>(current)) next = w->FindChildControl(segment);
            current = next;
        }
        if (!current) return nullptr;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return current;
}

// Answers nullptr both when nothing is found and when the component found is not a control.
TControl* FindControlByPath(std::string_view path) {
    return dynamic_cast<TControl*>(FindComponentByPath(path));
}

namespace input {

namespace {

std::string Describe(const TComponent* c) {
    std::string path = ComponentPath(c);
    // Components without a path are described by their class name.
    return path.empty() ? c->ClassName() : path;
}

// A user can only reach controls of the modal form on top (or any form when none is modal).
void CheckReachable(const TControl* control) {
    TCustomForm* modal = Application->ModalForm();
    TCustomForm* form = GetParentForm(control);
    // A control with no parent form passes, as does any control while no modal form is shown.
    if (modal && form && form != modal)
        throw EInvalidOperation(Describe(control) + " is behind the modal form " + Describe(modal));
}

void CheckUsable(const TControl* control) {
    if (!control) throw EInvalidOperation("No control to act on");
    // Showing must hold and every ancestor up the parent chain must be enabled, so a control
    // inside a disabled panel is refused even when its own Enabled is true.
    if (!control->Showing()) throw EInvalidOperation(Describe(control) + " is not visible");
    for (const TControl* c = control; c; c = c->Parent())
        if (!c->Enabled()) throw EInvalidOperation(Describe(control) + " is disabled");
    CheckReachable(control);
}

// The target of an entry point, held across the steps that run handlers: a handler may free it (a form
// that closes itself frees its controls with it). Get() gives the target, or raises a clean error once
// it is gone, so that no step acts on a freed control.
template <class T> class THeldTarget {
public:
    // The name is taken now, while the target exists, so the error raised after it is freed can
    // still name it.
    explicit THeldTarget(T* target) : FTarget(target), FName(Describe(target)) {}
    // Alive lets a step skip quietly where Get would raise.
    bool Alive() const { return static_cast<bool>(FTarget); }
    T* Get() const {
        if (!FTarget) throw EInvalidOperation(FName + " was freed by the handlers of the action");
        return FTarget.get();
    }

private:
    TComponentPtr<T> FTarget;
    std::string FName;
};

// Runs a user action the way the message loop would: exceptions go to the application's handler, and
// the posted messages are processed afterwards.
template <class F> void UserAction(F&& action) {
    try {
        action();
    } catch (Exception& e) {
        Application->HandleException(e);
    }
    // Posted messages are processed even when the action raised, so their effects are in place
    // before the entry point returns.
    Application->ProcessMessages();
}

TWinControl* KeyTarget() {
    // A modal form takes the keys even when another form is the active one.
    TCustomForm* form = Application->ModalForm() ? Application->ModalForm() : Screen->ActiveForm();
    if (!form) throw EInvalidOperation("No form is active to receive keys");
    TWinControl* focused = form->FocusedControl();
    // With no focused control, the form itself receives the keys.
    return focused ? focused : form;
}

TKeyChar CharOfKey(Word key, TShiftState shift) {
    if (shift.Contains(ssCtrl) || shift.Contains(ssAlt)) {
        // Ctrl with a letter gives the matching control character, for example Ctrl+C gives 3.
        // Every other Ctrl or Alt combination gives no character.
        if (shift.Contains(ssCtrl) && key >= 'A' && key <= 'Z') return static_cast<TKeyChar>(key - 'A' + 1);
        return 0;
    }
    // Letters are lower case unless Shift is held: 'A' + 32 is 'a'.
    if (key >= 'A' && key <= 'Z') return static_cast<TKeyChar>(shift.Contains(ssShift) ? key : key + 32);
    if (key >= '0' && key <= '9') return static_cast<TKeyChar>(key);
    switch (key) {
    case VK_RETURN:
        return 13;
    case VK_ESCAPE:
        return 27;
    case VK_BACK:
        return 8;
    case VK_TAB:
        return 9;
    case VK_SPACE:
        return ' ';
    default:
        // Keys with no character give 0, so no WM_CHAR follows them.
        return 0;
    }
}

Word KeyOfChar(char32_t c) {
    // Lower-case letters map to the upper-case key code ('a' - 32 = 'A'). Characters that answer 0
    // are sent as WM_CHAR alone.
    if (c >= 'a' && c <= 'z') return static_cast<Word>(c - 32);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<Word>(c);
    if (c == ' ') return VK_SPACE;
    return 0;
}

void DeliverPress(Word key, TShiftState shift) {
    TWinControl* target = KeyTarget();
    CheckReachable(target);
    TComponentPtr<TWinControl> keep(target);
    // A non-zero result means a handler took the key down, and then no character is sent.
    LRESULT taken = target->Perform(WM_KEYDOWN, key, ShiftToParam(shift));
    TKeyChar ch = CharOfKey(key, shift);
    // keep guards against the key-down handler having freed the target.
    if (!taken && ch && keep) keep->Perform(WM_CHAR, ch, 0);
    // The target is looked up again for the key up, since the earlier messages may have moved the
    // focus or freed the old target.
    KeyTarget()->Perform(WM_KEYUP, key, ShiftToParam(shift));
}

} // namespace

TControl* Control(std::string_view path) {
    return Get<TControl>(path);
}

void Focus(TWinControl* control) {
    CheckUsable(control);
    // These checks run before UserAction, so an unusable control raises to the caller rather than
    // to the application's handler.
    if (!control->CanFocus()) throw EInvalidOperation(Describe(control) + " cannot take the focus");
    UserAction([&] { control->SetFocus(); });
}

void Focus(std::string_view path) {
    Focus(Get<TWinControl>(path));
}

// Sends a single key-down message, with no character and no key up; PressKey sends the full
// sequence.
void KeyDown(Word key, TShiftState shift) {
    UserAction([&] {
        TWinControl* target = KeyTarget();
        CheckReachable(target);
        target->Perform(WM_KEYDOWN, key, ShiftToParam(shift));
    });
}

void KeyPress(TKeyChar key) {
    UserAction([&] {
        TWinControl* target = KeyTarget();
        CheckReachable(target);
        target->Perform(WM_CHAR, key, 0);
    });
}

void KeyUp(Word key, TShiftState shift) {
    UserAction([&] { KeyTarget()->Perform(WM_KEYUP, key, ShiftToParam(shift)); });
}

void PressKey(Word key, TShiftState shift) {
    // The whole press is one action, so posted messages are processed once, after the key up.
    UserAction([&] { DeliverPress(key, shift); });
}

void TypeText(std::string_view text) {
    size_t i = 0;
    // Each character is its own action, so messages posted by one keystroke are processed before
    // the next character is sent.
    while (i < text.size()) {
        // Decode one UTF-8 character.
        auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length and its payload bits. For 'é', bytes 0xC3 0xA9 give
        // length 2 and c = 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        char32_t c = lead < 0x80 ? lead : lead & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        // A sequence cut short at the end of the text uses only the bytes that are present.
        for (size_t k = 1; k < len && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += len;
        // Control characters go through PressKey with their key code. Each of \r and \n presses
        // Return, so a \r\n pair presses it twice.
        if (c == '\r' || c == '\n') {
            PressKey(VK_RETURN);
        } else if (c == '\t') {
            PressKey(VK_TAB);
        } else if (c == '\b') {
            PressKey(VK_BACK);
        } else {
            // Characters above 0xFFFF are typed as '?'.
            TKeyChar ch = c > 0xFFFF ? TKeyChar('?') : static_cast<TKeyChar>(c);
            Word vk = KeyOfChar(c);
            UserAction([&] {
                TWinControl* target = KeyTarget();
                CheckReachable(target);
                TComponentPtr<TWinControl> keep(target);
                // Characters with a key code get a key down and a key up around the character,
                // while others get the character alone. Unlike in DeliverPress, the character is
                // sent whatever the key down answered.
                if (vk) target->Perform(WM_KEYDOWN, vk, 0);
                if (keep) keep->Perform(WM_CHAR, ch, 0);
                if (vk) KeyTarget()->Perform(WM_KEYUP, vk, 0);
            });
        }
    }
}

void TypeInto(std::string_view path, std::string_view text) {
    // Focus raises if the control is unusable or cannot take the focus. The text then goes to
    // whatever holds the focus afterwards.
    Focus(path);
    TypeText(text);
}

namespace {
LPARAM Center(const TControl* c) {
    int x = c->Width() / 2, y = c->Height() / 2;
    // Packs the centre as a mouse position, x in the low 16 bits and y in the high 16. An 80 by 24
    // control gives x 40, y 12, so 0x000C0028.
    return static_cast<LPARAM>((static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFF));
}
} // namespace

void Click(TControl* control) {
    CheckUsable(control);
    UserAction([&] {
        // keep lets the button-up be skipped when the button-down handler freed the control;
        // Center is computed again for each message.
        TComponentPtr<TControl> keep(control);
        control->Perform(WM_LBUTTONDOWN, 0, Center(control));
        if (keep) keep->Perform(WM_LBUTTONUP, 0, Center(control));
    });
}

void Click(std::string_view path) {
    Click(Control(path));
}

void DoubleClick(TControl* control) {
    CheckUsable(control);
    UserAction([&] {
        TComponentPtr<TControl> keep(control);
        // Sends down, up, double-click, up in that order; each message after the first is skipped
        // once the control is gone.
        control->Perform(WM_LBUTTONDOWN, 0, Center(control));
        if (keep) keep->Perform(WM_LBUTTONUP, 0, Center(control));
        if (keep) keep->Perform(WM_LBUTTONDBLCLK, 0, Center(control));
        if (keep) keep->Perform(WM_LBUTTONUP, 0, Center(control));
    });
}

void DoubleClick(std::string_view path) {
    DoubleClick(Control(path));
}

void RightClick(TControl* control) {
    CheckUsable(control);
    UserAction([&] {
        TComponentPtr<TControl> keep(control);
        control->Perform(WM_RBUTTONDOWN, 0, Center(control));
        if (keep) keep->Perform(WM_RBUTTONUP, 0, Center(control));
    });
}

void Check(TControl* control, bool checked) {
    CheckUsable(control);
    // Reads the current state by control kind. Other controls fall back to a published Checked
    // property of enumeration kind, where non-zero means checked.
    auto state = [&]() -> bool {
        if (auto* cb = dynamic_cast<TCustomCheckBox*>(control)) return cb->State() == cbChecked;
        if (auto* rb = dynamic_cast<TRadioButton*>(control)) return rb->Checked();
        if (auto* sb = dynamic_cast<TSpeedButton*>(control)) return sb->Down();
        if (auto* tb = dynamic_cast<TToolButton*>(control)) return tb->Down();
        if (const TPropInfo* p = GetPropInfo(control, "Checked"); p && p->Kind() == tkEnumeration)
            return GetOrdProp(control, p) != 0;
        throw EInvalidOperation(Describe(control) + " cannot be checked");
    };
    // A checked radio button cannot be unchecked directly, so asking for that raises; asking to
    // uncheck an unchecked one clicks nothing.
    if (dynamic_cast<TRadioButton*>(control) && !checked && state())
        throw EInvalidOperation(Describe(control) + ": a radio button is unchecked by checking another");
    TComponentPtr<TControl> keep(control);
    // Clicks at most three times, stopping once the state matches or the control is freed. Each
    // Click re-runs CheckUsable, so a handler that disables or hides the control makes the next
    // click raise.
    for (int i = 0; i < 3 && keep && state() != checked; ++i) Click(control);
}

void Check(std::string_view path, bool checked) {
    Check(Control(path), checked);
}

void ChooseItem(TControl* control, int index) {
    CheckUsable(control);
    // Page controls and radio groups are passed to SelectTab and Click, which make their own
    // checks.
    if (auto* pages = dynamic_cast<TPageControl*>(control)) {
        SelectTab(pages, index);
        return;
    }
    if (auto* group = dynamic_cast<TCustomRadioGroup*>(control)) {
        if (index < 0 || index >= group->ButtonCount())
            throw EInvalidOperation(Describe(control) + " has no item " + std::to_string(index));
        Click(group->Buttons(index));
        return;
    }
    // A grid: the pick list of its current cell (a script error when the cell has none).
    if (auto* grid = dynamic_cast<TCustomGrid*>(control)) {
        // Only an editing grid whose current cell shows a pick list qualifies, and the index is
        // checked against that list before any focusing.
        if (grid->GetEditStyle(grid->Col(), grid->Row()) != esPickList ||
            !grid->Options().Contains(goEditing))
            throw EInvalidOperation(Describe(control) + " has no pick list in its current cell");
        if (index < 0 || index >= static_cast<int>(grid->PickList(grid->Col(), grid->Row()).size()))
            throw EInvalidOperation(Describe(control) + " has no item " + std::to_string(index));
    }
    const THeldTarget<TControl> target(control);
    auto* w = dynamic_cast<TWinControl*>(control);
    // Focusing first runs the handlers for leaving the previous control. Get raises if they freed
    // this control, and a focus that did not move ends the call quietly.
    if (w && w->CanFocus() && !w->Focused()) {
        Focus(w);
        // Leaving the focused control may have closed the form; or the focus could not move (a
        // validation refused).
        if (!static_cast<TWinControl*>(target.Get())->Focused()) return;
    }
    UserAction([&] {
        if (auto* grid = dynamic_cast<TCustomGrid*>(control)) {
            grid->ChoosePickItem(index);
        } else if (auto* combo = dynamic_cast<TCustomComboBox*>(control)) {
            // Index errors for these kinds are raised inside the action, so they go to the
            // application's handler rather than to the caller.
            if (index < 0 || index >= combo->Items()->Count())
                throw EInvalidOperation(Describe(control) + " has no item " + std::to_string(index));
            combo->SetDroppedDown(true);
            combo->ChooseItem(index);
            // The change handler may have closed the form.
            if (target.Alive()) combo->SetDroppedDown(false);
        } else if (auto* list = dynamic_cast<TCustomListBox*>(control)) {
            if (index < 0 || index >= list->Items()->Count())
                throw EInvalidOperation(Describe(control) + " has no item " + std::to_string(index));
            list->ChooseItem(index);
        } else if (auto* lv = dynamic_cast<TCustomListView*>(control)) {
            if (index < 0 || index >= lv->Items()->Count())
                throw EInvalidOperation(Describe(control) + " has no item " + std::to_string(index));
            lv->ChooseItem(index);
        } else {
            throw EInvalidOperation(Describe(control) + " has no items to choose from");
        }
    });
}

void ChooseItem(TControl* control, std::string_view text) {
    int index = -1;
    std::string t(text);
    if (auto* combo = dynamic_cast<TCustomComboBox*>(control))
        index = combo->Items()->IndexOf(t);
    else if (auto* list = dynamic_cast<TCustomListBox*>(control))
        index = list->Items()->IndexOf(t);
    else if (auto* group = dynamic_cast<TCustomRadioGroup*>(control))
        index = group->Items()->IndexOf(t);
    else if (auto* lv = dynamic_cast<TCustomListView*>(control)) {
        if (TListItem* item = lv->FindCaption(0, t, false, true, false)) index = item->Index();
    } else if (auto* grid = dynamic_cast<TCustomGrid*>(control)) {
        const std::vector<std::string> lines = grid->PickList(grid->Col(), grid->Row());
        // The first exact match in the current cell's pick list wins.
        for (size_t i = 0; i < lines.size() && index < 0; ++i)
            if (lines[i] == t) index = static_cast<int>(i);
    } else if (auto* pages = dynamic_cast<TPageControl*>(control)) {
        for (int i = 0; i < pages->PageCount(); ++i)
            if (SameText(StripHotkey(pages->Pages(i)->Caption()), StripHotkey(t))) index = i;
    }
    // A control of none of these kinds also ends here, since its index stays -1.
    if (index < 0) throw EInvalidOperation(Describe(control) + " has no item \"" + t + "\"");
    // The index version makes the usability and range checks.
    ChooseItem(control, index);
}

void ChooseItem(std::string_view path, int index) {
    ChooseItem(Control(path), index);
}
void ChooseItem(std::string_view path, std::string_view text) {
    ChooseItem(Control(path), text);
}

void ClickCell(TCustomGrid* grid, int col, int row) {
    CheckUsable(grid);
    // Column and row must lie within ColCount and RowCount before any click is sent.
    if (col < 0 || col >= grid->ColCount() || row < 0 || row >= grid->RowCount())
        throw EInvalidOperation(Describe(grid) + " has no cell " + std::to_string(col) + "," +
                                std::to_string(row));
    UserAction([&] { grid->ClickCell(col, row); });
}

void ClickCell(std::string_view path, int col, int row) {
    auto* grid = dynamic_cast<TCustomGrid*>(Control(path));
    if (!grid) throw EInvalidOperation(std::string(path) + " is not a grid");
    ClickCell(grid, col, row);
}

void ClickEditButton(TCustomGrid* grid) {
    CheckUsable(grid);
    // Requires an editing grid whose current cell has the ellipsis edit style.
    if (!grid->Options().Contains(goEditing) || grid->GetEditStyle(grid->Col(), grid->Row()) != esEllipsis)
        throw EInvalidOperation(Describe(grid) + " shows no edit button in its current cell");
    const THeldTarget<TCustomGrid> target(grid);
    // The same focus-first step as in ChooseItem.
    if (grid->CanFocus() && !grid->Focused()) {
        Focus(grid);
        if (!target.Get()->Focused()) return;
    }
    UserAction([&] { grid->PressEditButton(); });
}

void ClickEditButton(std::string_view path) {
    auto* grid = dynamic_cast<TCustomGrid*>(Control(path));
    if (!grid) throw EInvalidOperation(std::string(path) + " is not a grid");
    ClickEditButton(grid);
}

void ChooseMenuItem(TMenuItem* item) {
    if (!item) throw EInvalidOperation("No menu item");
    // Walks the item and each of its parents. A hidden or disabled item raises only when it has a
    // parent, so the topmost item is not checked.
    for (TMenuItem* i = item; i; i = i->Parent())
        if (!i->Visible() || !i->Enabled())
            if (i->Parent())
                throw EInvalidOperation("Menu item " + Describe(item) + " is hidden or disabled");
    // The item's own Click runs inside the action, so exceptions from its handler go to the
    // application's handler.
    UserAction([&] { item->Click(); });
}

void EditItemCaption(TControl* control, int index, std::string_view text) {
    CheckUsable(control);
    auto* lv = dynamic_cast<TCustomListView*>(control);
    if (!lv) throw EInvalidOperation(Describe(control) + " has no item captions to edit");
    if (index < 0 || index >= lv->Items()->Count())
        throw EInvalidOperation(Describe(control) + " has no item " + std::to_string(index));
    // A read-only list view refuses caption editing before anything is selected.
    if (lv->ReadOnly()) throw EInvalidOperation(Describe(control) + " is read-only");
    const THeldTarget<TCustomListView> target(lv);
    bool unreached = false;
    UserAction([&] {
        // The item is selected first, as a user would do before editing its caption.
        lv->ChooseItem(index);
        // The selection's handlers may have freed the list or taken the item away.
        unreached = !target.Alive() || index >= lv->Items()->Count();
        if (!unreached) lv->EditCaption(lv->Items()->Item(index), std::string(text));
    });
    // These errors are raised after UserAction returns, so they reach the caller. Get runs first
    // so that a freed list is reported as freed rather than as a missing item.
    if (unreached) {
        target.Get(); // raises when the list is gone
        throw EInvalidOperation(Describe(lv) + " has no item " + std::to_string(index));
    }
}

void EditItemCaption(std::string_view path, int index, std::string_view text) {
    EditItemCaption(Control(path), index, text);
}

void ChooseMenuItem(std::string_view path) {
    ChooseMenuItem(Get<TMenuItem>(path));
}

void SelectTab(TPageControl* pages, int pageIndex) {
    CheckUsable(pages);
    if (pageIndex < 0 || pageIndex >= pages->PageCount())
        throw EInvalidOperation(Describe(pages) + " has no page " + std::to_string(pageIndex));
    TTabSheet* page = pages->Pages(pageIndex);
    // A hidden tab cannot be clicked, so its page cannot be chosen.
    if (!page->TabVisible()) throw EInvalidOperation("The tab of " + Describe(page) + " is hidden");
    const THeldTarget<TPageControl> target(pages);
    const THeldTarget<TTabSheet> sheet(page);
    if (pages->CanFocus() && !pages->Focused()) {
        Focus(pages);
        if (!target.Get()->Focused()) return;
        // Raises if the focus change freed the chosen sheet.
        sheet.Get();
    }
    UserAction([&] { pages->ChangePageByUser(page); });
}

// BoundsChanged, Activated, SelectionChanged, Paint and Scrolled report changes already made on
// the platform side. They check for null and for the UI thread, but not visibility or enabled
// state.
void BoundsChanged(TControl* control, int left, int top, int width, int height) {
    if (!control) throw EInvalidOperation("No control to act on");
    AssertUIThread();
    UserAction([&] { control->BoundsFromPeer(left, top, width, height); });
}

void Activated(TCustomForm* form) {
    if (!form) throw EInvalidOperation("No form to activate");
    AssertUIThread();
    // While a modal form is shown, only that form may be activated.
    if (Application->ModalForm() && Application->ModalForm() != form)
        throw EInvalidOperation(Describe(form) + " is behind a modal form");
    UserAction([&] { form->ActivateForm(); });
}

void SelectionChanged(TCustomEdit* edit, int selStart, int selLength) {
    if (!edit) throw EInvalidOperation("No edit to act on");
    AssertUIThread();
    UserAction([&] { edit->SelectionFromPeer(selStart, selLength); });
}

void Paint(TControl* control) {
    if (!control) throw EInvalidOperation("No control to paint");
    AssertUIThread();
    UserAction([&] { control->PaintWindow(); });
}

void Scrolled(TCustomGrid* grid, int leftCol, int topRow) {
    if (!grid) throw EInvalidOperation("No grid to act on");
    AssertUIThread();
    UserAction([&] {
        // Both setters run in one action, so posted messages are processed once, after both.
        grid->SetLeftCol(leftCol);
        grid->SetTopRow(topRow);
    });
}

void CloseForm(TCustomForm* form) {
    // A null or hidden form raises.
    if (!form || !form->Visible()) throw EInvalidOperation("The form is not shown");
    CheckReachable(form);
    // Closing sends WM_CLOSE to the form rather than calling it directly, so it runs through the
    // form's message handling.
    UserAction([&] { form->Perform(WM_CLOSE); });
}

void CloseForm(std::string_view path) {
    CloseForm(Get<TCustomForm>(path));
}

} // namespace input

} // namespace rt
