// Components: ownership, names, look-up, removal notification, the class registry.
#include "ui/ComCtrls.h"
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>

namespace rt {
namespace {

// Names must be unique within one owner ignoring case and must be identifiers; a rejected SetName
// leaves the name as it was.
TEST(Components, NamesAreUniquePerOwnerIgnoringCase) {
    TOwnedPtr<TComponent> owner(New<TComponent>(nullptr));
    auto* a = New<TComponent>(owner.get());
    a->SetName("btnOk");
    auto* b = New<TComponent>(owner.get());
    EXPECT_THROW(b->SetName("BTNOK"), EComponentError);
    EXPECT_THROW(b->SetName("1abc"), EComponentError);
    EXPECT_THROW(b->SetName("a b"), EComponentError);
    EXPECT_EQ(b->Name(), "");
    b->SetName("btnCancel");
    // Look-up by name also ignores case, and a missing name gives nullptr.
    EXPECT_EQ(owner->FindComponent("BTNCANCEL"), b);
    EXPECT_EQ(owner->FindComponent("missing"), nullptr);
    EXPECT_EQ(owner->ComponentCount(), 2);
    // Components keep the order in which they were created under the owner.
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(b->ComponentIndex(), 1);
    // The same name under another owner is fine.
    TOwnedPtr<TComponent> other(New<TComponent>(nullptr));
    auto* c = New<TComponent>(other.get());
    EXPECT_NO_THROW(c->SetName("btnOk"));
}

TEST(Components, FreeingRemovesFromOwnerAndClearsReferences) {
    TOwnedPtr<TComponent> owner(New<TComponent>(nullptr));
    auto* edit = New<TEdit>(owner.get());
    auto* label = New<TLabel>(owner.get());
    label->SetFocusControl(edit);
    TComponentPtr<TEdit> watch(edit);
    // Freeing removes the edit from its owner, clears the label's FocusControl that pointed at it,
    // and makes each TComponentPtr watching it read as false.
    edit->Free();
    EXPECT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(label->FocusControl(), nullptr);
    EXPECT_FALSE(watch);
}

TEST(Components, OwnedComponentsDieWithTheirOwner) {
    TComponentPtr<TComponent> child;
    {
        TOwnedPtr<TComponent> owner(New<TComponent>(nullptr));
        // The owner owns an unnamed middle component, which owns child, so destroying the owner
        // frees two levels.
        child = New<TComponent>(New<TComponent>(owner.get()));
    }
    EXPECT_FALSE(child);
}

// The edit is owned by owner but parented to the panel; freeing the panel also frees the edit and
// removes it from owner, leaving 0 components.
TEST(Components, ChildControlsDieWithTheirParentWhoeverOwnsThem) {
    TOwnedPtr<TComponent> owner(New<TComponent>(nullptr));
    auto* panel = New<TWinControl>(owner.get());
    auto* edit = New<TEdit>(owner.get());
    edit->SetParent(panel);
    TComponentPtr<TEdit> watch(edit);
    panel->Free();
    EXPECT_FALSE(watch);
    EXPECT_EQ(owner->ComponentCount(), 0);
}

// Assigning a collection to itself keeps both items and fires OnUpdate no times.
TEST(Collections, AssigningACollectionToItselfKeepsItsItems) {
    TStatusPanels panels(nullptr);
    panels.Add()->SetText("first");
    panels.Add()->SetText("second");
    int updates = 0;
    // The event is built from a plain function pointer (the + turns the captureless lambda into
    // one) and a data pointer, which the function gets back as its first argument.
    panels.OnUpdate = TCollectionUpdateEvent(
        +[](void* counter, TObject*, TCollectionItem*) { ++*static_cast<int*>(counter); }, &updates);
    panels.Assign(&panels);
    ASSERT_EQ(panels.Count(), 2);
    EXPECT_EQ(panels.Items(0)->Text(), "first");
    EXPECT_EQ(panels.Items(1)->Text(), "second");
    EXPECT_EQ(updates, 0);
}

TEST(ClassRegistry, CreatesComponentsByClassName) {
    TOwnedPtr<TComponent> owner(New<TComponent>(nullptr));
    // Class names are looked up ignoring case, and the new component gets the given owner.
    TComponent* c = CreateComponentByClassName("tedit", owner.get());
    ASSERT_NE(dynamic_cast<TEdit*>(c), nullptr);
    EXPECT_EQ(c->Owner(), owner.get());
    EXPECT_EQ(FindClass("TButton")->Parent()->Name(), "TButtonControl");
    // On an unknown name FindClass throws and GetClass returns nullptr.
    EXPECT_THROW(FindClass("TNoSuchThing"), EClassNotFound);
    EXPECT_EQ(GetClass("TNoSuchThing"), nullptr);
}

// A control's caption follows its name while the two are equal; once a caption is set, renaming
// leaves it alone.
TEST(RunTimeControls, RunTimeControlsShowTheirNameUntilGivenAText) {
    TOwnedPtr<TComponent> owner(New<TComponent>(nullptr));
    auto* button = New<TButton>(owner.get());
    button->SetName("Button1");
    EXPECT_EQ(button->Caption(), "Button1");
    button->SetCaption("OK");
    button->SetName("btnOk");
    EXPECT_EQ(button->Caption(), "OK");
}

TEST(RunTimeControls, StringListPropertiesAreObjectsOfTypeTStrings) {
    TOwnedPtr<TComponent> owner(New<TComponent>(nullptr));
    auto* combo = New<TComboBox>(owner.get());
    const TPropInfo* items = GetPropInfo(combo, "Items");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->PropType->Name, "TStrings");
    // The object read through the property is the combo's own list, so adding to it changes Items.
    auto* strings = dynamic_cast<TStrings*>(GetObjectProp(combo, items));
    ASSERT_NE(strings, nullptr);
    strings->Add("a");
    EXPECT_EQ(combo->Items()->Count(), 1);
    // GetPropPath follows the dotted path through the Font sub-object.
    EXPECT_EQ(GetPropPath(combo, "Font.Name"), combo->Font()->Name());
    // SetPropText takes the names of colour and cursor constants as text.
    SetPropText(combo, "Color", "clRed");
    EXPECT_EQ(combo->Color(), clRed);
    SetPropText(combo, "Cursor", "crHandPoint");
    EXPECT_EQ(combo->Cursor(), crHandPoint);
}

} // namespace
} // namespace rt
