/*
 * Gives panels and bevels their Qt widgets. A panel's peer is a plain-text QLabel whose frame
 * follows the panel's outer bevel and whose alignment follows the panel's alignment; both are set
 * on creation and again on each style change. A bevel's peer owns a widget that paints the bevel's
 * shape anew on every paint event and lets mouse input pass through. RegisterExtCtrlsPeers ties
 * each model class to its peer maker.
 */
#include "qt/QtPrivate.h"

#include "ui/ExtCtrls.h"

#include <QLabel>
#include <QPainter>

namespace rt::qtui {

namespace {

// Panels: a frame as their outer bevel says, with the caption aligned in the middle.
class TPanelPeer : public TQtPeer {
public:
    explicit TPanelPeer(TCustomPanel& panel) : TQtPeer(panel, new QLabel), FPanel(panel) {
        Label()->setTextFormat(Qt::PlainText);
    }
    void SetText(std::string_view text) override { Label()->setText(PlainCaption(text)); }
    void Created() override {
        TQtPeer::Created();
        // Applies the panel's bevel and alignment once the widget is created, not only on later
        // style changes.
        StyleChanged();
    }
    void StyleChanged() override {
        const TBevelCut outer = FPanel.BevelOuter();
        // bvNone and bvSpace draw no frame, bvLowered draws a sunken panel, and any other cut
        // draws a raised one.
        Label()->setFrameStyle(outer == bvNone || outer == bvSpace ? QFrame::NoFrame
                               : outer == bvLowered                ? QFrame::Panel | QFrame::Sunken
                                                                   : QFrame::Panel | QFrame::Raised);
        Label()->setAlignment(HorizontalAlignment(FPanel.Alignment()) | Qt::AlignVCenter);
    }

protected:
    bool FillsBackground() const override { return true; }

private:
    QLabel* Label() const { return static_cast<QLabel*>(Widget()); }
    TCustomPanel& FPanel;
};

// Bevels: a box, a frame or a line at one edge, lowered or raised.
class TBevelWidget : public QWidget {
public:
    explicit TBevelWidget(TBevel& bevel) : FBevel(bevel) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // A raised bevel draws highlight then shadow; any other style swaps the two.
        const bool raised = FBevel.Style() == bsRaised;
        const QColor first = ToQColor(raised ? clBtnHighlight : clBtnShadow);
        const QColor second = ToQColor(raised ? clBtnShadow : clBtnHighlight);
        // For a 100x20 widget r ends at x 98 and y 18, so the bottom and right lines start at 17
        // or 97 and their second pixel still falls inside.
        const QRect r = rect().adjusted(0, 0, -1, -1);
        // Draws one edge in the first colour and a parallel copy, one pixel further along offset,
        // in the second.
        auto line = [&](QPoint a, QPoint b, QPoint offset) {
            p.setPen(first);
            p.drawLine(a, b);
            p.setPen(second);
            p.drawLine(a + offset, b + offset);
        };
        switch (FBevel.Shape()) {
        case bsBox:
            Shade(p, r, raised);
            break;
        case bsFrame:
            Shade(p, r, raised);
            // A frame is a box plus an oppositely shaded box one pixel inside it.
            Shade(p, r.adjusted(1, 1, -1, -1), !raised);
            break;
        case bsTopLine:
            line(r.topLeft(), r.topRight(), QPoint(0, 1));
            break;
        case bsBottomLine:
            line(r.bottomLeft() - QPoint(0, 1), r.bottomRight() - QPoint(0, 1), QPoint(0, 1));
            break;
        case bsLeftLine:
            line(r.topLeft(), r.bottomLeft(), QPoint(1, 0));
            break;
        case bsRightLine:
            line(r.topRight() - QPoint(1, 0), r.bottomRight() - QPoint(1, 0), QPoint(1, 0));
            break;
        case bsSpacer:
            break;
        }
    }

private:
    TBevel& FBevel;
};

class TBevelPeer : public TQtPeer {
public:
    explicit TBevelPeer(TBevel& bevel) : TQtPeer(bevel, new TBevelWidget(bevel)) {
        Widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // A repaint is enough, since paintEvent reads the shape and style from the bevel each time.
    void StyleChanged() override { Widget()->update(); }
};

} // namespace

// Light on the top and left and dark on the bottom and right when raised, swapped when lowered;
// the corners are painted twice, the later pen winning.
void Shade(QPainter& painter, const QRect& rect, bool raised) {
    const QColor light = ToQColor(clBtnHighlight);
    const QColor dark = ToQColor(clBtnShadow);
    painter.setPen(raised ? light : dark);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(raised ? dark : light);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

void RegisterExtCtrlsPeers(TBackend& backend) {
    backend.RegisterPeerClass(TCustomPanel::ClassInfo(), Make<TCustomPanel, TPanelPeer>());
    backend.RegisterPeerClass(TBevel::ClassInfo(), Make<TBevel, TBevelPeer>());
}

} // namespace rt::qtui
