// Method pointers: saved, replaced, chained and restored as the forms do with their controls' events.
#include "classes/Classes.h"
#include "rtti/Publish.h"

#include <gtest/gtest.h>

namespace rt {
namespace {

// The handler gets the sender and an int by reference, so it can pass a result back through Count.
KVRT_EVENT(TCountEvent, void(TObject* Sender, int& Count))

class TButtonStub : public TObject {
    KVRT_CLASS(TButtonStub, TObject)
public:
    TNotifyEvent OnExit;
    TCountEvent OnCount;
};
// Each event is published with its field as both getter and setter, which lets GetMethodProp and
// SetMethodProp reach it by name below.
KVRT_PUBLISHED(TButtonStub) {
    P.Property("OnExit", &TButtonStub::OnExit, &TButtonStub::OnExit);
    P.Property("OnCount", &TButtonStub::OnCount, &TButtonStub::OnCount);
}

class TFormStub : public TObject {
    KVRT_CLASS(TFormStub, TObject)
public:
    std::string Log;
    TNotifyEvent Saved;
    void OwnExit(TObject*) { Log += "own;"; }
    // The hook logs first and then calls the handler saved in Saved, so the log shows the hook
    // ahead of the handler it wraps.
    void HookExit(TObject* sender) {
        Log += "hook;";
        Saved(sender); // chain to the handler that was there before
    }
    void AddTwo(TObject*, int& n) { n += 2; }
};
KVRT_PUBLISHED(TFormStub) {}

TEST(MethodPointers, SaveReplaceChainRestore) {
    TFormStub form;
    TButtonStub button;
    button.OnExit = Handler<&TFormStub::OwnExit>(&form);
    const TMethod original = button.OnExit.Method();

    // Saving copies the method pointer into the form, so the button's event can be overwritten and
    // later put back as it was.
    form.Saved = button.OnExit;
    button.OnExit = Handler<&TFormStub::HookExit>(&form);
    EXPECT_FALSE(button.OnExit == form.Saved);
    // Calling the hook runs it and then the saved handler, giving "hook;own;".
    button.OnExit(&button);
    EXPECT_EQ(form.Log, "hook;own;");

    button.OnExit = form.Saved;
    EXPECT_EQ(button.OnExit.Method(), original);
    form.Log.clear();
    button.OnExit(&button);
    EXPECT_EQ(form.Log, "own;");
}

TEST(MethodPointers, TravelAsTwoPlainPointersAndThroughTheProperties) {
    TFormStub form;
    TButtonStub button;
    button.OnCount = Handler<&TFormStub::AddTwo>(&form);

    // Kept as two untyped pointers in a string list's attached objects, then put back by name.
    TStringList saved;
    // A method is the pair Code and Data; both are kept as attached objects under their own names,
    // looked up by name, and joined again into a TMethod further down.
    TMethod m = GetMethodProp(&button, "OnCount");
    saved.AddObject("btn.OnCount.Code", m.Code);
    saved.AddObject("btn.OnCount.Data", m.Data);
    void* code = saved.Objects(saved.IndexOf("btn.OnCount.Code"));
    void* data = saved.Objects(saved.IndexOf("btn.OnCount.Data"));
    // Setting an empty TMethod through the property leaves the event unassigned.
    SetMethodProp(&button, "OnCount", TMethod{});
    EXPECT_FALSE(button.OnCount.Assigned());
    int n = 1;
    button.OnCount(&button, n); // unassigned: nothing happens
    EXPECT_EQ(n, 1);

    SetMethodProp(&button, "OnCount", TMethod{code, data});
    button.OnCount(&button, n);
    EXPECT_EQ(n, 3);
    // Equality compares both halves: the same method on the same object is equal, while the same
    // method on another object (next check) is not.
    EXPECT_TRUE(button.OnCount == TCountEvent(Handler<&TFormStub::AddTwo>(&form)));

    TFormStub other;
    EXPECT_FALSE(button.OnCount == TCountEvent(Handler<&TFormStub::AddTwo>(&other)));
    // Assigning nullptr clears the event, and a cleared event converts to false.
    button.OnCount = nullptr;
    EXPECT_FALSE(button.OnCount);
}

} // namespace
} // namespace rt
