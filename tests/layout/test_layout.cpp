// The layout of the module's forms and dialogs as the Qt backend shows them, in an installation of each
// language: every control's text fits the control, no two visible sibling controls overlap, and every
// control lies inside its parent's client area.
//
// Overlap rules: only visible controls are compared, so panels and edits that a form stacks on one spot
// and shows one at a time (the cycle panels, the moving-date panels, a selection panel's modes) are
// compared in each state the session puts them in; the pages of a page control are stacked by nature;
// controls that share a one-pixel border line do not overlap. Anything else that a resource places on
// another control on purpose goes into kStacked with the reason.
//
// The forms run in a host session inside this program, with the headless backend measuring texts as the
// Qt backend does (its font, Qt's metrics), so that label AutoSize, the message dialogs' layout and every
// size the module computes come out as in the Qt windows; the session visits every page and state of the
// report form and opens its dialogs, and the check walks each form that is up. It prints one table row
// per form and state and a line per violation. Run in both editions.
#include "HostSession.h"
#include "backend/HeadlessBackend.h"
#include "backend/qt/QtBackend.h"
#include "common/FormTour.h"
#include "common/PortalProcess.h"
#include "common/ServerInstall.h"
#include "host/HostProcess.h"
#include "kvx/Edition.h"
#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/Input.h"
#include "ui/Mask.h"
#include "ui/MaskUtils.h"
#include "ui/StdCtrls.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

using namespace kvx::host::test;
namespace edition = kvx::edition;

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The headless backend with the Qt backend's text metrics.
class QtMetricsBackend : public rt::THeadlessBackend {
public:
    int TextWidth(const rt::TFont& font, std::string_view text) const override {
        return QFontMetrics(rt::QtFont(font)).horizontalAdvance(Q(text));
    }
    int TextHeight(const rt::TFont& font, std::string_view) const override {
        return QFontMetrics(rt::QtFont(font)).height();
    }
};

// Sibling controls that the resources place on one another on purpose and show together: form class, the
// two controls' names (either order), and why they may overlap. None at present.
struct Stacked {
    const char* Form;
    const char* First;
    const char* Second;
    const char* Reason;
};
const std::vector<Stacked> kStacked = {};

bool IsStacked(const std::string& form, const std::string& a, const std::string& b) {
    for (const Stacked& s : kStacked)
        if (form == s.Form && ((a == s.First && b == s.Second) || (a == s.Second && b == s.First)))
            return true;
    return false;
}

bool InheritsFromName(const rt::TObject& object, std::string_view name) {
    for (rt::TClass c = object.ClassType(); c; c = c->Parent())
        if (c->Name() == name) return true;
    return false;
}

std::string WithoutAccelerators(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

struct Violation {
    std::string Control, Rule, Detail;
};

// One form in one state.
struct Row {
    std::string Form, State;
    int Controls = 0, Texts = 0, Pairs = 0;
    std::vector<Violation> Violations;
};

class LayoutCheck {
public:
    Row Check(rt::TCustomForm& form, const std::string& state) {
        Row row;
        row.Form = form.ClassName();
        row.State = state;
        FForm = &form;
        Walk(form, form.Name(), row);
        return row;
    }

private:
    // A page counts once it has been shown (its page control sized it): the option form lays out its system
    // page the first time it shows it, and a page never shown has no size yet.
    static bool Shown(const rt::TControl& c) {
        if (auto* page = dynamic_cast<const rt::TTabSheet*>(&c))
            return page->TabVisible() && page->Width() > 0 && page->Height() > 0;
        return c.Visible();
    }

    void Walk(rt::TWinControl& parent, const std::string& path, Row& row) {
        std::vector<rt::TControl*> shown;
        for (int i = 0; i < parent.ControlCount(); ++i)
            if (rt::TControl* c = parent.Controls(i); c && Shown(*c)) shown.push_back(c);
        const rt::TRect client = parent.ClientRect();
        for (rt::TControl* c : shown) {
            const std::string name = path + "/" + (c->Name().empty() ? c->ClassName() : c->Name());
            ++row.Controls;
            const rt::TRect r = c->BoundsRect();
            // Pages are placed by their page control; tool buttons by their tool bar.
            if (!dynamic_cast<rt::TTabSheet*>(c) && (r.Left < client.Left || r.Top < client.Top ||
                                                     r.Right > client.Right || r.Bottom > client.Bottom))
                row.Violations.push_back({name, "outside its parent",
                                          Bounds(r) + " in " + std::to_string(client.Width()) + " x " +
                                              std::to_string(client.Height())});
            CheckText(*c, name, row);
            if (auto* w = dynamic_cast<rt::TWinControl*>(c)) Walk(*w, name, row);
        }
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j) {
                rt::TControl& a = *shown[i];
                rt::TControl& b = *shown[j];
                // The pages of a page control are stacked and shown one at a time.
                if (dynamic_cast<rt::TTabSheet*>(&a) && dynamic_cast<rt::TTabSheet*>(&b)) continue;
                ++row.Pairs;
                // Controls that share a one-pixel border line (the resources stack edits and buttons at a
                // pitch one less than their size, so that their frames coincide) do not overlap.
                const rt::TRect ra = a.BoundsRect(), rb = b.BoundsRect();
                const bool overlap = std::min(ra.Right, rb.Right) - std::max(ra.Left, rb.Left) > 1 &&
                                     std::min(ra.Bottom, rb.Bottom) - std::max(ra.Top, rb.Top) > 1;
                if (overlap && !IsStacked(FForm->ClassName(), a.Name(), b.Name()))
                    row.Violations.push_back({path + "/" + a.Name() + " + " + b.Name(), "overlap",
                                              Bounds(ra) + " and " + Bounds(rb)});
            }
    }

    static std::string Bounds(const rt::TRect& r) {
        return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + " " + std::to_string(r.Width()) +
               "x" + std::to_string(r.Height()) + ")";
    }

    // The width the control's text needs as the Qt backend draws it, or -1 when the control shows no text
    // of its own that must fit (edits show the user's value, lists scroll).
    void CheckText(rt::TControl& c, const std::string& name, Row& row) {
        const QFont font = rt::QtFont(*c.Font());
        const QFontMetrics fm(font);
        QStyle* style = QApplication::style();
        const auto width = [&](const std::string& text) { return fm.horizontalAdvance(Q(text)); };
        std::string text;
        int need = -1, needHeight = -1;
        if (auto* label = dynamic_cast<rt::TCustomLabel*>(&c)) {
            text = label->ShowAccelChar() ? WithoutAccelerators(label->Caption()) : label->Caption();
            if (!label->WordWrap() && !text.empty()) {
                need = width(text);
                needHeight = fm.height();
            }
        } else if (InheritsFromName(c, "TBitCheckBox")) {
            // Its own picture (19 pixels) and 4 pixels before the text.
            text = WithoutAccelerators(c.Caption());
            if (!text.empty()) need = 19 + 4 + width(text);
        } else if (dynamic_cast<rt::TCustomCheckBox*>(&c) || dynamic_cast<rt::TRadioButton*>(&c)) {
            const bool radio = dynamic_cast<rt::TRadioButton*>(&c) != nullptr;
            text = WithoutAccelerators(c.Caption());
            if (!text.empty())
                need = style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth
                                                : QStyle::PM_IndicatorWidth) +
                       style->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing
                                                : QStyle::PM_CheckBoxLabelSpacing) +
                       width(text);
        } else if (dynamic_cast<rt::TButton*>(&c) || dynamic_cast<rt::TSpeedButton*>(&c)) {
            // The text and a shown glyph with its spacing, inside the button's frame.
            text = WithoutAccelerators(c.Caption());
            if (!text.empty()) {
                need = width(text) + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
                if (auto* bit = dynamic_cast<rt::TBitBtn*>(&c); bit && bit->Glyph() && !bit->Glyph()->Empty())
                    need += bit->Glyph()->Width() / std::max(1, bit->NumGlyphs()) + 4;
                if (auto* speed = dynamic_cast<rt::TSpeedButton*>(&c);
                    speed && speed->Glyph() && !speed->Glyph()->Empty())
                    need += speed->Glyph()->Width() / std::max(1, speed->NumGlyphs()) + 4;
            }
        } else if (auto* group = dynamic_cast<rt::TCustomGroupBox*>(&c)) {
            // The title and the frame's 8 pixels before and after it.
            text = WithoutAccelerators(group->Caption());
            if (!text.empty()) need = width(text) + 16;
        } else if (auto* combo = dynamic_cast<rt::TCustomComboBox*>(&c)) {
            // The widest item, with the frame and the arrow.
            int widest = 0;
            for (int i = 0; i < combo->Items()->Count(); ++i) {
                const std::string item = combo->Items()->Strings(i);
                if (width(item) > widest) {
                    widest = width(item);
                    text = item;
                }
            }
            if (widest > 0) {
                QStyleOptionComboBox opt;
                opt.fontMetrics = fm;
                need = style->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(widest, fm.height())).width();
            }
        } else if (auto* masked = dynamic_cast<rt::TCustomMaskEdit*>(&c);
                   masked && !masked->ParsedMask().IsEmpty()) {
            // A full value: the mask with a digit in every blank, with the frame and the text margins.
            text = rt::MaskEditTextFromText(masked->ParsedMask(), "");
            const std::string blank = masked->ParsedMask().blank;
            std::string filled;
            for (size_t i = 0; i < text.size(); ++i)
                filled += text.compare(i, blank.size(), blank) == 0 ? '0' : text[i];
            text = filled;
            QStyleOptionFrame opt;
            opt.fontMetrics = fm;
            opt.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth);
            need = style->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(width(text) + 4, fm.height()))
                       .width();
        } else if (auto* pages = dynamic_cast<rt::TPageControl*>(&c)) {
            // Every visible tab in one row, as the backend's tab bar lays them out.
            QTabBar bar;
            bar.setFont(font);
            bar.setExpanding(false);
            for (int i = 0; i < pages->PageCount(); ++i)
                if (pages->Pages(i)->TabVisible()) {
                    bar.addTab(Q(pages->Pages(i)->Caption()));
                    text += (text.empty() ? "" : " | ") + pages->Pages(i)->Caption();
                }
            need = bar.sizeHint().width();
        } else if (auto* panel = dynamic_cast<rt::TCustomPanel*>(&c)) {
            text = WithoutAccelerators(panel->Caption());
            if (!text.empty()) need = width(text) + 4;
        }
        if (need < 0) return;
        ++row.Texts;
        if (std::getenv("KVX_LAYOUT_DUMP"))
            std::printf("    %s %s needs %d\n", name.c_str(), Bounds(c.BoundsRect()).c_str(), need);
        if (need > c.Width())
            row.Violations.push_back({name, "text does not fit",
                                      "\"" + text + "\" needs " + std::to_string(need) + " px, width " +
                                          std::to_string(c.Width())});
        if (needHeight > c.Height())
            row.Violations.push_back({name, "text does not fit",
                                      "\"" + text + "\" needs " + std::to_string(needHeight) +
                                          " px high, height " + std::to_string(c.Height())});
    }

    rt::TCustomForm* FForm = nullptr;
};

struct Language {
    const char* Name;
    const char* CodePage;
    const char* HostLanguage;
};

class LayoutTest : public ::testing::TestWithParam<Language> {};

TEST_P(LayoutTest, EveryFormsTextsFitAndItsControlsNeitherOverlapNorLeaveTheirParent) {
    const Language& lang = GetParam();
    const auto dir = MakeTempDir(std::string("layout-") + lang.Name);
    const std::string db = (dir / "host.db").string();
    // The recipients are the portal's users (current edition), picked in the portal user dialog.
    std::optional<kvxtest::PortalProcess> portal;
    const std::string prepared = kvxtest::PrepareTourHost(dir, db, {"--language", lang.HostLanguage}, portal);
    ASSERT_EQ(prepared, "");
    kvxtest::ServerInstall install("127.0.0.1", 7311, lang.CodePage);
    std::filesystem::create_directory_symlink(SourceRoot() / "examples/install/MultiLanguage",
                                              std::filesystem::path(install.Path()) / "MultiLanguage");

    (void)rt::CreateQtBackend(); // Qt's application, for the fonts and the style
    auto previous = rt::SetBackend(std::make_unique<QtMetricsBackend>());
    std::ostringstream out, err;
    // Each form the tour shows, and each message dialog while it is up, is checked.
    std::vector<Row> rows;
    LayoutCheck check;
    kvxtest::TourDriver driver("layout", [&](rt::TCustomForm& form, const std::string& state) {
        rows.push_back(check.Check(form, state));
        return std::to_string(rows.back().Violations.size());
    });
    int status = 1;
    {
        kvx::host::HostSession session(kvx::host::HostDatabase::OpenReadOnly(db), driver, out, err);
        session.SetProgramDir(BinDir());
        status = session.Run(kvx::host::ParseScript(kvxtest::FormTourScript("layout"), "layout.kvs"));
    }
    rt::SetBackend(std::move(previous));
    std::filesystem::remove_all(dir);
    EXPECT_EQ(status, 0) << out.str() << err.str();

    // The table: one row per form and state, then the violations.
    int violations = 0;
    std::printf("%-4s %-8s %-20s %-36s %8s %6s %6s %10s\n", "lang", "edition", "form", "state", "controls",
                "texts", "pairs", "violations");
    for (const Row& row : rows) {
        std::printf("%-4s %-8s %-20s %-36s %8d %6d %6d %10zu\n", lang.Name,
                    edition::Earlier ? "earlier" : "current", row.Form.c_str(), row.State.c_str(),
                    row.Controls, row.Texts, row.Pairs, row.Violations.size());
        violations += static_cast<int>(row.Violations.size());
    }
    // Each violation once, with the first state that showed it.
    std::set<std::string> seen;
    for (const Row& row : rows)
        for (const Violation& v : row.Violations)
            if (seen.insert(row.Form + " " + v.Control + " " + v.Rule + " " + v.Detail).second)
                std::printf("  %s [%s] %s: %s %s\n", lang.Name, row.State.c_str(), v.Control.c_str(),
                            v.Rule.c_str(), v.Detail.c_str());
    std::printf("%s %s: %zu distinct violations (%d over all states)\n", lang.Name,
                edition::Earlier ? "earlier" : "current", seen.size(), violations);
    std::fflush(stdout);
    // Every form and dialog was up and checked.
    std::set<std::string> forms;
    for (const Row& row : rows) forms.insert(row.Form);
    std::set<std::string> expected{"TfrmKtvr08", "TfrmGeneCondition", "TMessageForm"};
    if constexpr (edition::Notification) expected.insert({"TfrmNotify", "TfrmPortalUser"});
    EXPECT_EQ(forms, expected) << out.str();
    EXPECT_EQ(violations, 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutTest,
                         ::testing::Values(Language{"chs", "936", "CHS"}, Language{"cht", "950", "CHT"},
                                           Language{"eng", "437", "ENG"}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
