// The form's handlers put in front of a control's own: which handler is kept, called and given back.
#include "framework/HandlerChain.h"

#include "rtti/Publish.h"
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

// Records the handlers run, in order.
class THandlerLog : public rt::TComponent {
    KVRT_CLASS(THandlerLog, rt::TComponent)
public:
    explicit THandlerLog(rt::TComponent* AOwner) : rt::TComponent(AOwner) {}
    // Each handler appends its name and a trailing space, so the expected logs read like "ours own
    // ".
    std::string Text;
    void Own(rt::TObject*) { Text += "own "; }
    void Other(rt::TObject*) { Text += "other "; }
    // Runs first, then calls through Chain whatever handler the hook displaced. Chain must be set
    // before any click, which the fixture does.
    void Ours(rt::TObject* Sender) {
        Text += "ours ";
        Chain->CallKept(Sender, THookedEvent::Click);
    }
    THandlerChain* Chain = nullptr;
};

KVRT_PUBLISHED(THandlerLog) {}

class HandlerChainTest : public ::testing::Test {
protected:
    HandlerChainTest() : Owner(rt::New<rt::TComponent>(nullptr)) {
        Log = rt::New<THandlerLog>(Owner.get());
        Log->Chain = &Chain;
        Button = rt::New<rt::TButton>(Owner.get());
        Button->SetName("btnRun");
        // The control's own handler, which the first Hook displaces and the chain keeps.
        Button->OnClick = rt::Handler<&THandlerLog::Own>(Log);
    }
    // The same method value is passed to Hook and UnhookIfHeld, so the chain can tell whether the
    // control still holds ours.
    rt::TMethod Ours() const { return rt::Handler<&THandlerLog::Ours>(Log).Method(); }

    rt::TOwnedPtr<rt::TComponent> Owner;
    THandlerLog* Log = nullptr;
    rt::TButton* Button = nullptr;
    THandlerChain Chain;
};

TEST_F(HandlerChainTest, OursRunsFirstThenTheDisplacedHandler) {
    ASSERT_TRUE(Chain.Hook(Button, THookedEvent::Click, Ours()));
    // Hooking again keeps the control's own handler, never ours.
    ASSERT_TRUE(Chain.Hook(Button, THookedEvent::Click, Ours()));
    Button->OnClick(Button);
    EXPECT_EQ(Log->Text, "ours own ");
    // No handler was kept for another event or control.
    EXPECT_FALSE(Chain.Kept("btnRun", THookedEvent::Exit).Assigned());
    EXPECT_FALSE(Chain.Kept("btnOther", THookedEvent::Click).Assigned());
}

TEST_F(HandlerChainTest, UnhookingGivesTheOwnHandlerBackUnlessAnotherWasSetSince) {
    const rt::TNotifyEvent own = Button->OnClick;
    Chain.Hook(Button, THookedEvent::Click, Ours());
    // The button still holds ours here, so its own handler is put back.
    Chain.UnhookIfHeld(Button, THookedEvent::Click, Ours());
    EXPECT_EQ(Button->OnClick, own);

    Chain.Hook(Button, THookedEvent::Click, Ours());
    const rt::TNotifyEvent other = rt::Handler<&THandlerLog::Other>(Log);
    Button->OnClick = other;
    // The button now holds Other rather than ours, so UnhookIfHeld leaves it in place.
    Chain.UnhookIfHeld(Button, THookedEvent::Click, Ours());
    EXPECT_EQ(Button->OnClick, other);
    // Unhook gives back what was kept, whatever the control holds.
    Chain.Unhook(Button, THookedEvent::Click);
    EXPECT_EQ(Button->OnClick, own);
}

TEST_F(HandlerChainTest, HookingAgainKeepsTheLatestDisplacedHandler) {
    Chain.Hook(Button, THookedEvent::Click, Ours());
    Button->OnClick = rt::Handler<&THandlerLog::Other>(Log);
    // The button holds Other when hooked again, so Other replaces Own as the kept handler and runs
    // after ours.
    Chain.Hook(Button, THookedEvent::Click, Ours());
    Button->OnClick(Button);
    EXPECT_EQ(Log->Text, "ours other ");
}

TEST_F(HandlerChainTest, AControlWithoutTheEventIsLeftAlone) {
    // Log has no click event, so Hook gives false. The null calls that follow do nothing, and no
    // handler runs.
    EXPECT_FALSE(Chain.Hook(Log, THookedEvent::Click, Ours()));
    EXPECT_FALSE(Chain.Hook(nullptr, THookedEvent::Click, Ours()));
    Chain.Unhook(nullptr, THookedEvent::Click);
    Chain.CallKept(nullptr, THookedEvent::Click);
    EXPECT_EQ(Log->Text, "");
}

} // namespace
} // namespace kvx
