#pragma once
// TfrmPortalUser: the pick list of a portal's users (id and name), opened from the recipient dialog.
#include "core/Variant.h"
#include "framework/QVDialogCF.h"

namespace rt {
class TBitBtn;
}

namespace kvx {

class TStringAlignGrid;

class TfrmPortalUser : public TfrmQVDialog {
    KVRT_CLASS(TfrmPortalUser, TfrmQVDialog)
public:
    explicit TfrmPortalUser(rt::TComponent* AOwner) : TfrmQVDialog(AOwner) {}

    // Fills the grid: one row per user, [id, name] pairs in array order.
    void SetUsers(const rt::Variant& Users);
    int UserCount() const { return FUserCount; }
    // [id, name, nothing] of the row current when the dialog closed.
    const rt::Variant& Selected() const { return FSelected; }

    // Published components.
    TStringAlignGrid* grUser = nullptr;
    rt::TBitBtn* BitBtn1 = nullptr;
    rt::TBitBtn* BitBtn2 = nullptr;

    // Published handlers.
    void FormCreate(rt::TObject* Sender);
    void FormCloseQuery(rt::TObject* Sender, bool& CanClose);

private:
    rt::Variant FSelected;
    int FUserCount = 0;
};

// Shows the users (a Variant array of [id, name] pairs) for Owner; true with Selected = [id, name,
// nothing] when the user confirmed a row, else false with Selected the empty text. OK is refused while
// the list holds no user: there is no row to hand back.
bool ShowPortalUserDialog(rt::TComponent* Owner, const rt::Variant& Users, rt::Variant& Selected);

} // namespace kvx
