#pragma once
// TfrmNotify: the recipient dialog of a job's completion notification. Its grid lists who is told when
// the job is done and how (system message, short text message, mail); the rows travel with the job as
// an XML recipient list (environment entry 12 of the job form). Recipients are the system's users,
// picked through the host's user look-up, or a portal's users, fetched from the portal's web service
// and picked in TfrmPortalUser.
//
// The recipient list: <?xml version="1.0" encoding="GB2312"?><Root><R1 ID=".." Name=".." Mob=".."
// Mail=".." Type="1" Msg="YNN"/>...</Root>, Mob, Mail and Type only when not empty; "N" alone when the
// dialog was confirmed without a recipient. The elements are numbered consecutively from R1, so a list
// read back finds every element; reading takes the R elements in the order of their numbers, so a list
// with a gap in its numbering (R1, R3) loses no recipient either.
#include "framework/QVForm.h"

#include <string>
#include <vector>

namespace rt {
class TBitBtn;
}

namespace kvx {

class TStringAlignGrid;
class TfrmBaseGene;

// The recipient list of the first tick of the notification check box: the user alone, portal type,
// system message only.
std::string DefaultRecipientXml(const std::string& UserID);

class TfrmNotify : public TQVForm {
    KVRT_CLASS(TfrmNotify, TQVForm)
public:
    explicit TfrmNotify(rt::TComponent* AOwner) : TQVForm(AOwner) {}
    // StartupPortal "Y" with a PortalWsUrl: the recipients are portal users.
    TfrmNotify(rt::TComponent* AOwner, const std::string& StartupPortal, const std::string& PortalWsUrl)
        : TQVForm(AOwner), FStartupPortal(StartupPortal), FPortalWsUrl(PortalWsUrl) {}

    // The grid from a recipient list; a list that does not parse leaves one empty row.
    void LoadRecipients(const std::string& Xml);
    // The recipient list of the grid's rows whose recipient is filled in, or "N" when there is none.
    std::string BuildRecipientXml();
    // The portal's answer to the user-list request; empty without a portal address, when the call fails
    // or the portal refuses (both reported in a message box).
    std::string FetchPortalUsers();
    // Picks a user for the grid's current data row (system users or portal users by the settings).
    void PickRecipient();

    const std::string& ResultXml() const { return FResultXml; }
    const std::string& StartupPortal() const { return FStartupPortal; }
    const std::string& PortalWsUrl() const { return FPortalWsUrl; }
    // The one line of the user-type list: "5.Portal用户" or "1.系统用户".
    const std::string& UserTypeLine() const { return FUserTypeLine; }

    // Published components.
    TStringAlignGrid* grReceive = nullptr;
    rt::TBitBtn* BitBtn1 = nullptr;
    rt::TBitBtn* BitBtn2 = nullptr;

    // Published handlers.
    void FormCreate(rt::TObject* Sender);
    void FormKeyDown(rt::TObject* Sender, rt::Word& Key, rt::TShiftState Shift);
    void BitBtn1Click(rt::TObject* Sender);
    void grReceiveEditButtonClick(rt::TObject* Sender);
    void grReceiveKeyDown(rt::TObject* Sender, rt::Word& Key, rt::TShiftState Shift);
    void grReceiveShowHintCell(rt::TObject* Sender, int ACol, int ARow, std::string& HintStr, bool& CanShow);

    // The grid's columns.
    enum : int { colID, colName, colMob, colMail, colType, colMsg, colSms, colMailMsg, ColumnCount };

protected:
    // The web-service call (the outside library); a test may answer in its place.
    virtual std::string CallPortal(const std::string& Address, const std::string& Method,
                                   const std::string& Request);
    // The job form that opened the dialog (null for any other owner).
    TfrmBaseGene* JobForm() const;

private:
    // The F2 key in the grid: a pick in column 0 of a data row.
    void GridF2();
    // Columns as wide as their texts, and the dialog widened (up to the screen's width) so that the grid
    // shows them all.
    void FitGrid();
    void GridColumnsWidened(rt::TObject* Sender);
    // Puts a picked user into the current row.
    void TakeRecipient(const std::string& ID, const std::string& Name, const std::string* Mob,
                       const std::string* Mail);
    void ShowPortalError(const std::string& Text);

    std::string FStartupPortal;
    std::string FPortalWsUrl;
    std::string FResultXml;
    std::string FUserTypeLine;
};

// The recipient dialog for the job form Owner, opened on Xml: the new list when it was confirmed, else
// Xml unchanged.
std::string ShowNotifyDialog(rt::TComponent* Owner, const std::string& Xml, const std::string& StartupPortal,
                             const std::string& PortalWsUrl);

} // namespace kvx
