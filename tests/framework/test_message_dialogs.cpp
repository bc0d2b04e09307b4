// Message dialogs in the user's language: button captions, the code page of the host's texts.
#include "automation/Dispatch.h"
#include "framework/BaseGene.h"
#include "i18n/I18nTestEnv.h"
#include "rtti/Publish.h"

#include <gtest/gtest.h>

namespace kvx {

class TfrmDlgGene : public TfrmBaseGene {
    KVRT_CLASS(TfrmDlgGene, TfrmBaseGene)
public:
    explicit TfrmDlgGene(rt::TComponent* AOwner) : TfrmBaseGene(AOwner) {}
    void SetHostApp(const rt::Variant& host) { Host().SetApp(host); }
};

KVRT_PUBLISHED(TfrmDlgGene) {}

namespace {

using testing::Installation;

class OneTextHost : public rt::TAutoObject {
public:
    OneTextHost() {
        AddMethod("GetMessage", [](std::vector<rt::Variant>&) { return rt::Variant("参数不足：%s"); });
    }
};

TEST(MessageDialogTest, ButtonsAndTextsFollowTheLanguageAndCodePage) {
    const struct {
        const char* Section;
        const char* Text;
        std::vector<std::string> Captions;
    } cases[] = {
        {"", "参数不足：x", {"确定", "取消"}},
        // A BIG5 screen on a GB database: the host's text and the captions come in BIG5.
        {"UICodePage=950\r\n", "參數不足：x", {"確定", "取消"}},
        {"UICodePage=437\r\n", "参数不足：x", {"OK", "Cancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Section);
        Installation inst(936, c.Section);
        rt::HeadlessDialogs()->Reset();
        rt::TOwnedPtr<TfrmDlgGene> form(rt::New<TfrmDlgGene>(nullptr));
        form->SetHostApp(rt::Variant(rt::DispatchPtr(std::make_shared<OneTextHost>())));
        form->ShowMessageById("W", "000002", rt::TMsgDlgButtons{}, {"x"});
        ASSERT_EQ(rt::HeadlessDialogs()->Dialogs().size(), 1u);
        const rt::TDialogRecord& d = rt::HeadlessDialogs()->Dialogs()[0];
        EXPECT_EQ(d.Text, c.Text);
        EXPECT_EQ(d.ButtonCaptions, c.Captions);
    }
}

} // namespace
} // namespace kvx
