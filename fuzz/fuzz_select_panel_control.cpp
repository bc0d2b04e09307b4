// Restores the selection panel control from arbitrary saved-value lines. Besides not crashing: a
// refused line leaves the panel's value untouched, the list view always shows exactly the panel's rows,
// and a restored value saves to a line that another panel restores to the same value.
#include "controls/SelectPanel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace kvx;

namespace {

TSelectPanel* NewPanel(uint8_t Pick) {
    auto* Panel = rt::New<TSelectPanel>(nullptr);
    Panel->SetStyle(static_cast<TSelectStyle>((Pick >> 6) % 3));
    Panel->SetUserChoice((Pick & 0x20) != 0);
    Panel->SetCheckDuplicate(static_cast<TCheckDuplicate>((Pick >> 1) % 3));
    if (Pick & 1) Panel->SetSortListBox(true);
    return Panel;
}

void CheckListView(const TSelectPanel& Panel) {
    const std::vector<TPanelRow> Rows = Panel.Rows();
    rt::TListItems* Items = Panel.ListView()->Items();
    if (static_cast<std::size_t>(Items->Count()) != Rows.size()) std::abort();
    for (std::size_t I = 0; I < Rows.size(); ++I) {
        rt::TListItem* Item = Items->Item(static_cast<int>(I));
        if (Rows[I].empty() || Item->Caption() != Rows[I][0] ||
            static_cast<std::size_t>(Item->SubItems()->Count()) + 1 != Rows[I].size())
            std::abort();
        for (std::size_t K = 1; K < Rows[I].size(); ++K)
            if (Item->SubItems()->Strings(static_cast<int>(K - 1)) != Rows[I][K]) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0) return 0;
    const uint8_t Pick = Data[0];
    const std::string_view Line(reinterpret_cast<const char*>(Data + 1), Size - 1);

    rt::TOwnedPtr<TSelectPanel> Panel(NewPanel(Pick));
    Panel->BeginEdit()->SetText("keep");
    Panel->AddRow({"kept", "row"});
    const std::string Before = Panel->SaveValueLine();
    const TRestoreResult R = Panel->RestoreValueLine(Line);
    CheckListView(*Panel);
    if (R != TRestoreResult::Restored) {
        if (Panel->SaveValueLine() != Before) std::abort();
        return 0;
    }
    const std::string Saved = Panel->SaveValueLine();
    rt::TOwnedPtr<TSelectPanel> Again(NewPanel(Pick));
    if (Again->RestoreValueLine(Saved) != TRestoreResult::Restored || Again->SaveValueLine() != Saved)
        std::abort();
    CheckListView(*Again);
    (void)Panel->ParamValue();
    return 0;
}
