// The report layer's system page: the footer and sign-off blocks laid out where the report expects them.
#include "JobFormTest.h"
#include "automation/Dispatch.h"
#include "controls/DBLabel.h"
#include "controls/F2Button.h"
#include "controls/StateControls.h"
#include "framework/BaseRpt.h"
#include "kvx/Edition.h"
#include "rtti/Publish.h"
#include "ui/ExtCtrls.h"
#include "ui/FormResource.h"
#include "ui/Mask.h"
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>

namespace kvx {

class TfrmRptTest : public test::PreparedJobForm<TfrmBaseRpt> {
    KVRT_CLASS(TfrmRptTest, TfrmBaseRpt)
public:
    explicit TfrmRptTest(rt::TComponent* AOwner) : PreparedJobForm(AOwner) {}
    using TfrmBaseRpt::OfferDirectPrint;
};

KVRT_PUBLISHED(TfrmRptTest) {}

namespace {

[[maybe_unused]] const bool kRegistered =
    rt::RegisterFormResource("TfrmRptTest", "inherited frmRptTest: TfrmRptTest\nend\n", "RptTest.dfm");

using BaseRptTest = test::JobFormTest<TfrmRptTest>;

TEST_F(BaseRptTest, TheFooterAndSignOffBlocksAreLaidOutAlike) {
    Make()->InitSystemPage();
    EXPECT_GE(Form->Width(), 585);
    EXPECT_GE(Form->Height(), 460);
    struct Block {
        rt::TControl* Group;
        rt::TRect Bounds;
        rt::TControl* Label3;
        rt::TPoint Label3At;
        rt::TControl* Code;
        rt::TControl* Line3;
        TF2Button* Button;
        rt::TControl* EveryPage;
        int EveryPageTop;
    };
    const Block blocks[] = {
        {Form->grpNote,
         {8, 152, 428, 251},
         Form->lblNote3,
         {10, 79},
         Form->edNoteID,
         Form->edNote3,
         Form->btnNote,
         Form->chkNoteEPPrint,
         15},
        {Form->grpSignIn,
         {8, 256, 428, 355},
         Form->lblSignIn3,
         {9, 78},
         Form->edSignInID,
         Form->edSignIn3,
         Form->btnSignIn,
         Form->chkSignInEPPrint,
         16},
    };
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.Group->Name());
        EXPECT_EQ(b.Group->BoundsRect(), b.Bounds);
        EXPECT_EQ(b.Label3->Left(), b.Label3At.X);
        EXPECT_EQ(b.Label3->Top(), b.Label3At.Y);
        EXPECT_EQ(b.Code->Left(), 53);
        EXPECT_EQ(b.Code->Width(), 65);
        EXPECT_EQ(b.Line3->BoundsRect().Left, 53);
        EXPECT_EQ(b.Line3->Top(), 74);
        EXPECT_EQ(b.Line3->Width(), 365);
        EXPECT_EQ(b.Button->F2Control(), b.Code);
        EXPECT_EQ(b.EveryPage->Left(), 148);
        EXPECT_EQ(b.EveryPage->Top(), b.EveryPageTop);
    }
    EXPECT_EQ(Form->chkNoteEPPrint->Width(), 261);
}

// An application server that answers PrinterName with the printer its installation names, or, standing
// for an older server, does not know the question.
class PrinterServer : public rt::TAutoObject {
public:
    explicit PrinterServer(std::optional<std::string> printer) {
        if (printer)
            AddMethod("PrinterName", [printer](std::vector<rt::Variant>&) { return rt::Variant(*printer); });
    }
};

// The direct-printing box stays disabled, as the form has it, unless the server's installation names a
// printer; the earlier edition keeps it disabled always.
TEST_F(BaseRptTest, DirectPrintingIsOfferedOnlyWhenTheServerNamesAPrinter) {
    struct Case {
        const char* Name;
        std::optional<std::string> Printer;
        bool Enabled;
    };
    const Case cases[] = {{"a printer named", "office", edition::DirectPrinting},
                          {"none named", "", false},
                          {"blank", "  ", false},
                          {"an older server", std::nullopt, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (Form) rt::Free(Form.get());
        Make()->Prepare(rt::Variant(rt::DispatchPtr(std::make_shared<PrinterServer>(c.Printer))));
        ASSERT_TRUE(Form->chkDirectPrint);
        EXPECT_FALSE(Form->chkDirectPrint->Enabled()); // as the form resource has it
        Form->OfferDirectPrint();
        EXPECT_EQ(Form->chkDirectPrint->Enabled(), c.Enabled);
    }
}

} // namespace
} // namespace kvx
