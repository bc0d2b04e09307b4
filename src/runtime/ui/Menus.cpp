/*
 * Implements shortcut encoding and the menu tree. Each TMenu holds a root TMenuItem, created
 * without an owner and carrying FMenu, whose FItems are the top-level items; sub-items hang below
 * through FParent and FItems. An item finds its menu by walking up to the root. Changes to the
 * tree or to a shown property reach the menu's peer only once HandleNeeded has made it, and at
 * that point ShowItems replays the whole tree. Shortcuts pack the key code into the low byte and
 * Shift, Ctrl and Alt into bits 0x2000, 0x4000 and 0x8000.
 */
#include "ui/Menus.h"

#include "core/SysUtils.h"
#include "ui/ImgList.h"

#include <algorithm>

namespace rt {

// A single '&' is dropped and '&&' yields one '&': '&File' gives 'File', 'A&&B' gives 'A&B', and a
// trailing '&' disappears.
std::string StripHotkey(std::string_view caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

TShortCut ShortCut(Word key, TShiftState shift) {
    // Only the low byte of the key is kept: Ctrl+S is 'S' (0x53) | 0x4000 = 0x4053.
    TShortCut s = key & 0xFF;
    if (shift.Contains(ssShift)) s |= 0x2000;
    if (shift.Contains(ssCtrl)) s |= 0x4000;
    if (shift.Contains(ssAlt)) s |= 0x8000;
    return s;
}

namespace {

// Letters and digits stand for themselves, and F1 to F12 rely on their key codes being
// consecutive. Any key not listed gives an empty name, which both conversions treat as no
// shortcut.
std::string KeyName(Word key) {
    if (key >= 'A' && key <= 'Z') return std::string(1, static_cast<char>(key));
    if (key >= '0' && key <= '9') return std::string(1, static_cast<char>(key));
    if (key >= VK_F1 && key <= VK_F12) return "F" + std::to_string(key - VK_F1 + 1);
    switch (key) {
    case VK_BACK:
        return "BkSp";
    case VK_TAB:
        return "Tab";
    case VK_RETURN:
        return "Enter";
    case VK_ESCAPE:
        return "Esc";
    case VK_SPACE:
        return "Space";
    case VK_PRIOR:
        return "PgUp";
    case VK_NEXT:
        return "PgDn";
    case VK_END:
        return "End";
    case VK_HOME:
        return "Home";
    case VK_LEFT:
        return "Left";
    case VK_UP:
        return "Up";
    case VK_RIGHT:
        return "Right";
    case VK_DOWN:
        return "Down";
    case VK_INSERT:
        return "Ins";
    case VK_DELETE:
        return "Del";
    default:
        return {};
    }
}

} // namespace

std::string ShortCutToText(TShortCut shortCut) {
    std::string name = KeyName(shortCut & 0xFF);
    if (name.empty()) return {};
    std::string prefix;
    // Modifiers are written in the fixed order Shift, Ctrl, Alt, so 0x6053 gives 'Shift+Ctrl+S'.
    if (shortCut & 0x2000) prefix += "Shift+";
    if (shortCut & 0x4000) prefix += "Ctrl+";
    if (shortCut & 0x8000) prefix += "Alt+";
    return prefix + name;
}

TShortCut TextToShortCut(std::string_view text) {
    TShortCut mods = 0;
    std::string rest(text);
    auto eat = [&](const char* p, TShortCut bit) {
        size_t n = std::char_traits<char>::length(p);
        // A prefix is eaten only when something follows it and is matched ignoring case, so
        // 'Ctrl+' alone is left as it is and names no key.
        if (rest.size() > n && SameText(rest.substr(0, n), p)) {
            mods |= bit;
            rest.erase(0, n);
            return true;
        }
        return false;
    };
    // Prefixes may come in any order and may repeat: 'alt+shift+F2' eats both of them and leaves
    // 'F2'.
    while (eat("Shift+", 0x2000) || eat("Ctrl+", 0x4000) || eat("Alt+", 0x8000)) {
    }
    // The rest is matched, ignoring case, against the name of every key code from 1 to 255. No
    // match returns 0 and drops any modifiers already read.
    for (int key = 1; key < 256; ++key) {
        std::string name = KeyName(static_cast<Word>(key));
        if (!name.empty() && SameText(name, rest)) return static_cast<TShortCut>(mods | key);
    }
    return 0;
}

// --- TMenuItem ---

KVRT_PUBLISHED(TMenuItem) {
    P.Property("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck);
    P.Property("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
    P.Property("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked);
    P.Property("Default", &TMenuItem::Default, &TMenuItem::SetDefault);
    P.Property("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled);
    P.Property("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex);
    P.Property("Hint", &TMenuItem::Hint, &TMenuItem::SetHint);
    P.Property("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex);
    P.Property("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem);
    P.Property("ShortCut", &TMenuItem::GetShortCut, &TMenuItem::SetShortCut);
    P.Property("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible);
    P.Property("OnClick", &TMenuItem::OnClick, &TMenuItem::OnClick);
}

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
    // Sub-items are freed from the last. Each is removed before it is freed, so its own destructor
    // finds no parent; then this item leaves its parent, which tells the peer.
    Destroying();
    while (!FItems.empty()) {
        TMenuItem* last = FItems.back();
        Remove(last);
        last->Free();
    }
    if (FParent) FParent->Remove(this);
}

namespace {
// The peer of the menu an item lies in, or null.
TMenuPeer* MenuPeerOf(const TMenuItem* item) {
    TMenu* menu = item->GetParentMenu();
    return menu ? menu->Peer() : nullptr;
}
// How an item is named to the peer as a parent: null for the menu's top level.
TMenuItem* PeerParent(TMenuItem* item) {
    return item && item->Parent() ? item : nullptr;
}
} // namespace

void TMenuItem::SetCaption(const std::string& v) {
    if (v == FCaption) return;
    FCaption = v;
    if (TMenuPeer* peer = MenuPeerOf(this)) peer->ItemChanged(this);
}
void TMenuItem::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    if (TMenuPeer* peer = MenuPeerOf(this)) peer->ItemChanged(this);
}
void TMenuItem::SetVisible(bool v) {
    if (v == FVisible) return;
    FVisible = v;
    if (TMenuPeer* peer = MenuPeerOf(this)) peer->ItemChanged(this);
}

void TMenuItem::SetChecked(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    TMenuPeer* peer = MenuPeerOf(this);
    // Only checking unchecks others. Siblings under the same parent that are radio items with the
    // same GroupIndex lose their check directly, bypassing SetChecked, and each one is reported
    // before this item.
    if (v && FRadioItem && FParent)
        for (TMenuItem* sibling : FParent->FItems)
            if (sibling != this && sibling->FRadioItem && sibling->FGroupIndex == FGroupIndex &&
                sibling->FChecked) {
                sibling->FChecked = false;
                if (peer) peer->ItemChanged(sibling);
            }
    if (peer) peer->ItemChanged(this);
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count()) throw EMenuError("Menu index out of range");
    return FItems[static_cast<size_t>(index)];
}

int TMenuItem::MenuIndex() const {
    return FParent ? FParent->IndexOf(this) : -1;
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item) return;
    // An item can hang under only one parent. A null item is ignored, and the index is clamped to
    // 0..Count().
    if (item->FParent) throw EMenuError("Menu inserted twice");
    index = std::clamp(index, 0, Count());
    FItems.insert(FItems.begin() + index, item);
    item->FParent = this;
    if (TMenuPeer* peer = MenuPeerOf(this)) {
        // With a peer already made, the item is reported and ShowItems then replays its own
        // sub-items below it. Without a peer, HandleNeeded later shows the whole tree.
        peer->ItemInserted(PeerParent(this), index, item);
        if (TMenu* menu = GetParentMenu()) menu->ShowItems(item);
    }
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    // An item not under this one is ignored. The removed item is not freed and keeps its
    // sub-items; the peer gets the index it had before the erase.
    if (it == FItems.end()) return;
    int index = static_cast<int>(it - FItems.begin());
    FItems.erase(it);
    item->FParent = nullptr;
    if (TMenuPeer* peer = MenuPeerOf(this)) peer->ItemDeleted(PeerParent(this), index);
}

void TMenuItem::Delete(int index) {
    TMenuItem* item = Items(index);
    Remove(item);
    item->Free();
}

// Deletes from the last item, so no index shifts between the calls.
void TMenuItem::Clear() {
    while (!FItems.empty()) Delete(Count() - 1);
}

TMenuItem* TMenuItem::Find(std::string_view caption) const {
    // Both captions are compared without accelerator marks and ignoring case, so 'Save' finds
    // '&Save'. Only direct sub-items are searched, and the first match wins.
    std::string wanted = StripHotkey(caption);
    for (TMenuItem* item : FItems)
        if (SameText(StripHotkey(item->FCaption), wanted)) return item;
    return nullptr;
}

TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* root = this;
    while (root->FParent) root = root->FParent;
    return root->FMenu;
}

void TMenuItem::Click() {
    if (!FEnabled) return;
    // AutoCheck always checks a radio item, so clicking a checked one keeps it checked, while any
    // other item toggles. The check changes before OnClick, so the handler sees the new state.
    if (FAutoCheck) SetChecked(FRadioItem ? true : !FChecked);
    OnClick(this);
}

TComponent* TMenuItem::GetParentComponent() const {
    // A top-level item names the menu, not the hidden root item, as its parent component.
    if (FParent && FParent->FMenu) return FParent->FMenu;
    return FParent;
}

void TMenuItem::SetParentComponent(TComponent* parent) {
    // The item leaves its old parent first; a parent that is neither a menu nor an item leaves it
    // detached.
    if (FParent) FParent->Remove(this);
    if (auto* menu = dynamic_cast<TMenu*>(parent))
        menu->Items()->Add(this);
    else if (auto* item = dynamic_cast<TMenuItem*>(parent))
        item->Add(this);
}

// --- TMenu ---

KVRT_PUBLISHED(TMenu) {
    P.Property("Images", &TMenu::Images, &TMenu::SetImages);
    P.Property("OwnerDraw", &TMenu::OwnerDraw, &TMenu::SetOwnerDraw);
}

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(New<TMenuItem>(nullptr)) {
    FItems->FMenu = this;
}

TMenu::~TMenu() {
    Destroying();
    FPeer.reset(); // the toolkit's menu goes with the peer; no removals to report
    FItems->Free();
}

void TMenu::HandleNeeded() {
    if (FPeer) return;
    AssertUIThread();
    FPeer = Backend().CreateMenuPeer(*this);
    if (FPeer) ShowItems(FItems);
}

void TMenu::ShowItems(TMenuItem* parent) {
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        FPeer->ItemInserted(PeerParent(parent), i, item);
        ShowItems(item);
    }
}

TCustomImageList* TMenu::Images() const {
    return FImages.get();
}
void TMenu::SetImages(TCustomImageList* v) {
    FImages = v;
}

namespace {
TMenuItem* FindShortCut(TMenuItem* item, TShortCut s) {
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* sub = item->Items(i);
        // Pre-order search: an item is tested before its sub-items, so the first match in menu
        // order wins, whatever its Enabled or Visible state.
        if (sub->GetShortCut() == s) return sub;
        if (TMenuItem* found = FindShortCut(sub, s)) return found;
    }
    return nullptr;
}
} // namespace

TMenuItem* TMenu::FindItemByShortCut(TShortCut shortCut) const {
    // Shortcut 0 means none, so it matches nothing rather than the first item that has no
    // shortcut.
    return shortCut ? FindShortCut(FItems, shortCut) : nullptr;
}

KVRT_PUBLISHED(TMainMenu) {}

KVRT_PUBLISHED(TPopupMenu) {
    P.Property("Alignment", &TPopupMenu::Alignment, &TPopupMenu::SetAlignment);
    P.Property("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup);
    P.Property("OnPopup", &TPopupMenu::OnPopup, &TPopupMenu::OnPopup);
}

void TPopupMenu::Popup(int x, int y) {
    // The point and the count are recorded, and OnPopup runs, before the peer is made. Items the
    // handler changes are then shown when HandleNeeded replays the tree, or are reported directly
    // to a peer that already exists.
    FLastPopup = Point(x, y);
    ++FPopupCount;
    OnPopup(this);
    HandleNeeded();
    if (Peer()) Peer()->Popup(x, y);
}

} // namespace rt
