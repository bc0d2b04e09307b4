// The property helpers by name on published properties.
#include "support/PropUtils.h"

#include "rtti/Publish.h"
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>

using namespace kvx;

namespace kvxtest {

// The enum's ordinals are 0, 1 and 2. The tests read wmFancy back as 1 and write 2 to get wmLoud.
// They also write 77 and -1, which fall outside 0 to 2, and expect the value to stay unchanged.
KVRT_ENUM(TWidgetMode, wmPlain, wmFancy, wmLoud)

class TWidgetPart : public rt::TPersistent {
    // TWidgetPart publishes nothing of its own. It exists only as the object type behind TWidget's
    // Part property.
    KVRT_CLASS(TWidgetPart, rt::TPersistent)
};
KVRT_PUBLISHED(TWidgetPart) {}

// Each field is published under its name without the F prefix. Log collects the text that the
// handlers append, so the event test can check which handler ran and in what order.
class TWidget : public rt::TPersistent {
    KVRT_CLASS(TWidget, rt::TPersistent)
public:
    // Clicked is published by name and stored as the click handler. Other is never published and
    // serves only as the replacement handler.
    void Clicked(rt::TObject*) { Log += "clicked;"; }
    void Other(rt::TObject*) { Log += "other;"; }

    // A non-ASCII default caption lets the tests compare the exact bytes of the string read back
    // by name.
    std::string FCaption = "确定";
    int FColor = 11534335;
    bool FChecked = true;
    TWidgetMode FMode = wmFancy;
    // FFixed is published with a reader only, so the writes by name must leave it at 4.
    int FFixed = 4;
    double FRatio = 1.5;
    // FPart stays null unless a test points it at a local part. The write test expects that
    // setting it through the ordinal setter still leaves it null.
    TWidgetPart* FPart = nullptr;
    rt::TNotifyEvent FOnClick;
    std::string Log;
};
KVRT_PUBLISHED(TWidget) {
    P.Property("Caption", &TWidget::FCaption, &TWidget::FCaption);
    P.Property("Color", &TWidget::FColor, &TWidget::FColor);
    P.Property("Checked", &TWidget::FChecked, &TWidget::FChecked);
    P.Property("Mode", &TWidget::FMode, &TWidget::FMode);
    // Only one member is given here, so Fixed can be read but not written.
    P.Property("Fixed", &TWidget::FFixed);
    P.Property("Ratio", &TWidget::FRatio, &TWidget::FRatio);
    P.Property("Part", &TWidget::FPart, &TWidget::FPart);
    P.Property("OnClick", &TWidget::FOnClick, &TWidget::FOnClick);
    P.Method<&TWidget::Clicked>("Clicked");
}

} // namespace kvxtest

namespace {

using kvxtest::TWidget;

// "onclick" still finds OnClick, so lookups ignore case. An empty name or a null object answers
// false instead of failing.
TEST(PropUtils, HasPropByNameIgnoresCaseAndRefusesNothing) {
    TWidget w;
    EXPECT_TRUE(HasPropByName(&w, "Caption"));
    EXPECT_TRUE(HasPropByName(&w, "onclick"));
    EXPECT_FALSE(HasPropByName(&w, "Text"));
    EXPECT_FALSE(HasPropByName(&w, ""));
    EXPECT_FALSE(HasPropByName(nullptr, "Caption"));
}

// The string getter gives "" for any non-string kind, unknown name or null object. The ordinal
// getter turns a bool into 1, an enum into its ordinal (wmFancy gives 1) and an object property
// into the pointer's value. It gives 0 for strings, doubles, unknown names and null.
TEST(PropUtils, ReadingByKind) {
    kvxtest::TWidgetPart part;
    TWidget w;
    w.FPart = &part;
    EXPECT_EQ(GetStrPropByName(&w, "caption"), "确定");
    EXPECT_EQ(GetStrPropByName(&w, "Color"), "");
    EXPECT_EQ(GetStrPropByName(&w, "Missing"), "");
    EXPECT_EQ(GetStrPropByName(nullptr, "Caption"), "");

    EXPECT_EQ(GetOrdPropByName(&w, "Color"), 11534335);
    EXPECT_EQ(GetOrdPropByName(&w, "Checked"), 1);
    EXPECT_EQ(GetOrdPropByName(&w, "Mode"), 1);
    EXPECT_EQ(GetOrdPropByName(&w, "Part"), reinterpret_cast<intptr_t>(&part));
    EXPECT_EQ(GetOrdPropByName(&w, "Caption"), 0);
    EXPECT_EQ(GetOrdPropByName(&w, "Ratio"), 0);
    EXPECT_EQ(GetOrdPropByName(&w, "Missing"), 0);
    EXPECT_EQ(GetOrdPropByName(nullptr, "Color"), 0);
}

TEST(PropUtils, WritingOnlyWhatIsPublishedAndWritable) {
    kvxtest::TWidgetPart part;
    TWidget w;
    SetStrPropByName(&w, "CAPTION", "取消");
    SetOrdPropByName(&w, "Color", 255);
    SetOrdPropByName(&w, "Checked", 0);
    EXPECT_FALSE(w.FChecked);
    // Any nonzero ordinal is stored as true, -1 included.
    SetOrdPropByName(&w, "Checked", -1); // True as a Variant holds it
    EXPECT_TRUE(w.FChecked);
    // Resetting to false makes the later check show this write, not the -1 one before it.
    SetOrdPropByName(&w, "Checked", 0);
    SetOrdPropByName(&w, "Mode", 2);
    EXPECT_EQ(w.FCaption, "取消");
    EXPECT_EQ(w.FColor, 255);
    EXPECT_FALSE(w.FChecked);
    EXPECT_EQ(w.FMode, kvxtest::wmLoud);

    // Unknown names, wrong kinds, read-only properties, bad values and null objects change nothing.
    SetStrPropByName(&w, "Text", "x");
    // A string written to an integer property is refused, so Color keeps the 255 set above.
    SetStrPropByName(&w, "Color", "x");
    SetOrdPropByName(&w, "Fixed", 9);
    SetOrdPropByName(&w, "Caption", 9);
    // Both 77 and -1 lie outside the enum's ordinals 0 to 2, so Mode keeps wmLoud.
    SetOrdPropByName(&w, "Mode", 77);
    SetOrdPropByName(&w, "Mode", -1);
    // Part has a writer, yet the ordinal setter leaves it null.
    SetOrdPropByName(&w, "Part", reinterpret_cast<intptr_t>(&part));
    SetOrdPropByName(nullptr, "Color", 1);
    SetStrPropByName(nullptr, "Caption", "x");
    EXPECT_EQ(w.FCaption, "取消");
    EXPECT_EQ(w.FColor, 255);
    EXPECT_EQ(w.FFixed, 4);
    EXPECT_EQ(w.FMode, kvxtest::wmLoud);
    EXPECT_EQ(w.FPart, nullptr);
}

// A handler read by name can be stored and written back later, and calling the event in between
// runs the replacement. That is why Log ends "other;clicked;".
TEST(PropUtils, EventHandlersCanBeSavedReplacedAndRestored) {
    TWidget w;
    EXPECT_FALSE(GetMethodPropByName(&w, "OnClick").Assigned());
    w.FOnClick = rt::Handler<&TWidget::Clicked>(&w);

    // The mixed-case name reaches the same event property.
    const rt::TMethod saved = GetMethodPropByName(&w, "onClick");
    EXPECT_EQ(saved, w.FOnClick.Method());
    SetMethodPropByName(&w, "OnClick", rt::Handler<&TWidget::Other>(&w).Method());
    w.FOnClick(&w);
    SetMethodPropByName(&w, "OnClick", saved);
    w.FOnClick(&w);
    EXPECT_EQ(w.Log, "other;clicked;");

    // A non-event property, an unknown name or a null object each gives an unassigned method.
    EXPECT_FALSE(GetMethodPropByName(&w, "Caption").Assigned());
    EXPECT_FALSE(GetMethodPropByName(&w, "OnExit").Assigned());
    EXPECT_FALSE(GetMethodPropByName(nullptr, "OnClick").Assigned());
    // Writing a method into the string property, or into a null object, changes nothing; the
    // caption keeps its default.
    SetMethodPropByName(&w, "Caption", saved);
    SetMethodPropByName(nullptr, "OnClick", saved);
    EXPECT_EQ(w.FCaption, "确定");
}

} // namespace

namespace {

// The handlers append text, so the test can check both that the press came first and where it
// landed.
struct ClickLog : rt::TObject {
    void MouseDown(rt::TObject*, rt::TMouseButton, rt::TShiftState, int x, int y) {
        Text += "down " + std::to_string(x) + "," + std::to_string(y) + ";";
    }
    void Clicked(rt::TObject*) { Text += "click;"; }
    std::string Text;
};

TEST(PropUtils, SimulateClickPressesAndReleasesTheLeftButton) {
    rt::TOwnedPtr<rt::TCheckBox> box(rt::New<rt::TCheckBox>(nullptr));
    ClickLog log;
    box->OnMouseDown = rt::Handler<&ClickLog::MouseDown>(&log);
    box->OnClick = rt::Handler<&ClickLog::Clicked>(&log);

    // The third argument packs y into the high 16 bits and x into the low ones: (7 << 16) | 5
    // arrives as x 5, y 7. The press and the click run in that order.
    SimulateClick(box.get(), 0, (7 << 16) | 5);
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(log.Text, "down 5,7;click;");
    // A null control is ignored.
    SimulateClick(nullptr, 0, 0);

    // The same control through the helpers, as the forms address value properties and events.
    EXPECT_TRUE(HasPropByName(box.get(), "Checked"));
    // TCheckBox's Checked and Caption are published, so the same helpers used on the form's
    // controls work on it.
    EXPECT_EQ(GetOrdPropByName(box.get(), "Checked"), 1);
    SetOrdPropByName(box.get(), "Checked", 0);
    EXPECT_FALSE(box->Checked());
    SetStrPropByName(box.get(), "Caption", "变动日期");
    EXPECT_EQ(GetStrPropByName(box.get(), "Caption"), "变动日期");
    EXPECT_EQ(GetMethodPropByName(box.get(), "OnClick"), box->OnClick.Method());
}

} // namespace
