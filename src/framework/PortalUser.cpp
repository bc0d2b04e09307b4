/*
 * Fills a two-column grid with portal users from a Variant array of id-name pairs, lets the user
 * pick a row, and hands back that row's id and name. ShowPortalUserDialog creates the dialog and
 * calls SetUsers before ShowModal. It reads Selected only after OK. FormCloseQuery copies the
 * current row into FSelected just before the dialog closes.
 */
#include "framework/PortalUser.h"

#include "controls/StringAlignGrid.h"
#include "core/Variant.h"
#include "ui/Buttons.h"

namespace kvx {

KVRT_PUBLISHED(TfrmPortalUser) {
    P.Field("grUser", &TfrmPortalUser::grUser);
    P.Field("BitBtn1", &TfrmPortalUser::BitBtn1);
    P.Field("BitBtn2", &TfrmPortalUser::BitBtn2);
    P.Method<&TfrmPortalUser::FormCreate>("FormCreate");
    P.Method<&TfrmPortalUser::FormCloseQuery>("FormCloseQuery");
}

void TfrmPortalUser::FormCreate(rt::TObject* Sender) {
    TfrmQVDialog::FormCreate(Sender);
    // Three slots, 0..2; FormCloseQuery writes only the first two.
    FSelected = rt::VarArrayCreate({0, 2});
    if (!grUser) return;
    grUser->SetColWidths(0, 154);
    grUser->SetColWidths(1, 143);
    std::string id;
    std::string name;
    GetLangText("TfrmPortalUser", "Cells00", id, true, "用户编号");
    GetLangText("TfrmPortalUser", "Cells10", name, true, "用户名称");
    grUser->SetCells(0, 0, id);
    grUser->SetCells(1, 0, name);
}

void TfrmPortalUser::SetUsers(const rt::Variant& Users) {
    FUserCount = 0;
    std::vector<std::pair<std::string, std::string>> rows;
    if (Users.IsArray() && rt::VarArrayDimCount(Users) == 1) {
        // Entries that are not one-dimensional arrays are skipped, and a pair missing an item
        // gives empty text for it. For example, [[U1, Ann], [U2]] gives the rows (U1, Ann) and
        // (U2, empty).
        for (int i = rt::VarArrayLowBound(Users, 1); i <= rt::VarArrayHighBound(Users, 1); ++i) {
            const rt::Variant pair = Users[i];
            if (!pair.IsArray() || rt::VarArrayDimCount(pair) != 1) continue;
            const int lo = rt::VarArrayLowBound(pair, 1);
            const int hi = rt::VarArrayHighBound(pair, 1);
            rows.emplace_back(lo <= hi ? rt::VarToStr(pair[lo]) : std::string(),
                              lo + 1 <= hi ? rt::VarToStr(pair[lo + 1]) : std::string());
        }
    }
    FUserCount = static_cast<int>(rows.size());
    if (!grUser) return;
    // A header and at least one row, so that the header stays fixed.
    grUser->SetRowCount(std::max(2, FUserCount + 1));
    grUser->SetFixedRows(1);
    // Rows past the users, such as row 1 when there are none, are blanked so no stale names
    // remain.
    for (int r = 1; r < grUser->RowCount(); ++r) {
        const bool user = r - 1 < FUserCount;
        grUser->SetCells(0, r, user ? rows[static_cast<size_t>(r - 1)].first : std::string());
        grUser->SetCells(1, r, user ? rows[static_cast<size_t>(r - 1)].second : std::string());
    }
    // OK is enabled only when there are users, matching the refusal in FormCloseQuery.
    if (BitBtn1) BitBtn1->SetEnabled(FUserCount > 0);
}

void TfrmPortalUser::FormCloseQuery(rt::TObject*, bool& CanClose) {
    // Without users the grid has no row to hand back: OK is refused.
    if (ModalResult() == rt::mrOk && FUserCount == 0) {
        CanClose = false;
        return;
    }
    if (!grUser) return;
    const int row = grUser->Row();
    // The current row is copied on every close that is allowed, cancel included;
    // ShowPortalUserDialog ignores it on cancel.
    FSelected[0] = rt::Variant(grUser->Cells(0, row));
    FSelected[1] = rt::Variant(grUser->Cells(1, row));
}

bool ShowPortalUserDialog(rt::TComponent* Owner, const rt::Variant& Users, rt::Variant& Selected) {
    Selected = rt::Variant(std::string());
    // The owning pointer frees the dialog on each return path.
    rt::TOwnedPtr<TfrmPortalUser> dialog(rt::New<TfrmPortalUser>(Owner));
    dialog->SetUsers(Users);
    if (dialog->ShowModal() != rt::mrOk) return false;
    Selected = dialog->Selected();
    return true;
}

} // namespace kvx
