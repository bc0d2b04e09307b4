#include "qt/QtPrivate.h"

#include "ui/Grids.h"
#include "ui/Input.h"

#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace rt::qtui {

namespace {

// Grids: an owner-drawn grid (OnDrawCell) paints through its canvas; otherwise the widget draws the
// cells as the platform does: fixed cells shaded, the current cell highlighted, the texts of a string
// grid, the scrollable part from LeftCol and TopRow on. Check-box cells show a box, and the current
// cell's editor its edit button or drop-down arrow at the right. A click moves the current cell (or
// presses the button, or opens the pick list); the tool tip over a cell is the grid's hint for it.
class TGridWidget : public QWidget {
public:
    explicit TGridWidget(TCustomGrid& grid) : FGrid(grid) {}

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }
    void mousePressEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    // The columns (rows) shown: the fixed ones, then the scrollable ones from LeftCol (TopRow).
    static std::vector<int> Shown(int fixed, int first, int count) {
        std::vector<int> out;
        for (int i = 0; i < fixed && i < count; ++i) out.push_back(i);
        for (int i = std::max(first, fixed); i < count; ++i) out.push_back(i);
        return out;
    }
    // The column (row) of shown whose span, its size and the grid line after it, holds position, with
    // the span's start and size; -1 when none does.
    template <class Size>
    static int SpanAt(int position, const std::vector<int>& shown, Size size, int& start, int& extent) {
        start = 0;
        for (int index : shown) {
            extent = size(index);
            if (position >= start && position < start + extent + 1) return index;
            start += extent + 1;
        }
        return -1;
    }
    // The cell under a point and its rectangle; false outside the cells.
    bool CellAt(QPoint pos, int& col, int& row, QRect& cell) const {
        int left = 0, width = 0, top = 0, height = 0;
        col = SpanAt(
            pos.x(), Shown(FGrid.FixedCols(), FGrid.LeftCol(), FGrid.ColCount()),
            [this](int c) { return FGrid.ColWidths(c); }, left, width);
        row = SpanAt(
            pos.y(), Shown(FGrid.FixedRows(), FGrid.TopRow(), FGrid.RowCount()),
            [this](int r) { return FGrid.RowHeights(r); }, top, height);
        if (col < 0 || row < 0) return false;
        cell = QRect(left, top, width, height);
        return true;
    }
    // The button part of the current cell's editor (empty when its editor has none).
    QRect ButtonRect(int col, int row, const QRect& cell) const {
        if (col != FGrid.Col() || row != FGrid.Row() || !FGrid.Options().Contains(goEditing)) return {};
        if (FGrid.GetEditStyle(col, row) == esSimple) return {};
        const int side = std::min(cell.height(), FGrid.EditButtonWidth(row));
        return QRect(cell.right() - side + 1, cell.top(), side, cell.height());
    }
    void PickFromList(const QRect& cell);

    TCustomGrid& FGrid;
};

class TGridPeer : public TQtPeer {
public:
    explicit TGridPeer(TCustomGrid& grid) : TQtPeer(grid, new TGridWidget(grid)) {
        Widget()->setFocusPolicy(Qt::StrongFocus);
    }
    void CellChanged(int, int) override { Widget()->update(); }
    void SetSelection(int, int) override { Widget()->update(); }
    void ItemsChanged() override { Widget()->update(); }
    void StyleChanged() override { Widget()->update(); }

protected:
    bool TakesDoubleClicks() const override { return true; }
};

void TGridWidget::paintEvent(QPaintEvent*) {
    auto* drawn = dynamic_cast<TDrawGrid*>(&FGrid);
    if (drawn && drawn->OnDrawCell.Assigned()) {
        PaintThroughCanvas(this, FGrid);
        return;
    }
    QPainter p(this);
    p.fillRect(rect(), ToQColor(clWindow));
    auto* strings = dynamic_cast<TStringGrid*>(&FGrid);
    const QColor line = ToQColor(clBtnShadow);
    const std::vector<int> cols = Shown(FGrid.FixedCols(), FGrid.LeftCol(), FGrid.ColCount());
    const std::vector<int> rows = Shown(FGrid.FixedRows(), FGrid.TopRow(), FGrid.RowCount());
    p.setFont(ToQFont(*FGrid.Font()));
    int top = 0;
    for (int r : rows) {
        if (top > height()) break;
        const int h = FGrid.RowHeights(r);
        int left = 0;
        for (int c : cols) {
            if (left > width()) break;
            const int w = FGrid.ColWidths(c);
            const QRect cell(left, top, w, h);
            const bool fixed = c < FGrid.FixedCols() || r < FGrid.FixedRows();
            const bool current = c == FGrid.Col() && r == FGrid.Row();
            // The open editor shows its text on the window colour, as an edit box does.
            const bool highlight = !fixed && current && !FGrid.EditorMode();
            if (fixed)
                p.fillRect(cell, ToQColor(clBtnFace));
            else if (highlight)
                p.fillRect(cell, ToQColor(clHighlight));
            p.setPen(line);
            p.drawLine(cell.right() + 1, cell.top(), cell.right() + 1, cell.bottom() + 1);
            p.drawLine(cell.left(), cell.bottom() + 1, cell.right() + 1, cell.bottom() + 1);
            bool checked = false;
            if (!fixed && FGrid.IsCheckCell(c, r, checked)) {
                const int side = std::min(13, h - 4);
                const QRect box(cell.left() + (w - side) / 2, cell.top() + (h - side) / 2, side, side);
                p.fillRect(box, ToQColor(clWindow));
                p.setPen(ToQColor(clBtnShadow));
                p.drawRect(box.adjusted(0, 0, -1, -1));
                if (checked) {
                    p.setPen(QPen(ToQColor(clWindowText), 2));
                    p.drawPolyline(QPolygon({QPoint(box.left() + 3, box.center().y()),
                                             QPoint(box.left() + side / 2 - 1, box.bottom() - 3),
                                             QPoint(box.right() - 2, box.top() + 3)}));
                }
            } else if (strings) {
                p.setPen(ToQColor(highlight ? clHighlightText : FGrid.Font()->Color()));
                p.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                           Q(strings->Cells(c, r)));
            }
            // The current cell of the focused grid is framed, whether its editor is open or not.
            if (current && !fixed && hasFocus()) {
                p.setPen(QPen(ToQColor(highlight ? clHighlightText : clWindowText), 1, Qt::DotLine));
                p.drawRect(cell.adjusted(0, 0, -1, -1));
            }
            const QRect button = ButtonRect(c, r, cell);
            if (!button.isEmpty()) {
                p.fillRect(button, ToQColor(clBtnFace));
                p.setPen(ToQColor(clBtnShadow));
                p.drawRect(button.adjusted(0, 0, -1, -1));
                p.setPen(ToQColor(clBtnText));
                if (FGrid.GetEditStyle(c, r) == esEllipsis) {
                    p.drawText(button, Qt::AlignCenter, QStringLiteral("..."));
                } else {
                    const QPoint m = button.center();
                    p.setBrush(ToQColor(clBtnText));
                    p.drawPolygon(QPolygon({QPoint(m.x() - 3, m.y() - 1), QPoint(m.x() + 3, m.y() - 1),
                                            QPoint(m.x(), m.y() + 2)}));
                    p.setBrush(Qt::NoBrush);
                }
            }
            left += w + 1;
        }
        top += h + 1;
    }
}

void TGridWidget::mousePressEvent(QMouseEvent* e) {
    int col = 0;
    int row = 0;
    QRect cell;
    if (e->button() != Qt::LeftButton || !CellAt(e->pos(), col, row, cell)) {
        QWidget::mousePressEvent(e);
        return;
    }
    const QRect button = ButtonRect(col, row, cell);
    if (!button.isEmpty() && button.contains(e->pos())) {
        if (FGrid.GetEditStyle(col, row) == esEllipsis)
            Deliver([this] { input::ClickEditButton(&FGrid); });
        else
            PickFromList(cell);
        return;
    }
    Deliver([this, col, row] { input::ClickCell(&FGrid, col, row); });
}

void TGridWidget::PickFromList(const QRect& cell) {
    const std::vector<std::string> lines = FGrid.PickList(FGrid.Col(), FGrid.Row());
    if (lines.empty()) return;
    QMenu menu;
    menu.setMinimumWidth(cell.width());
    for (size_t i = 0; i < lines.size(); ++i) menu.addAction(Q(lines[i]))->setData(static_cast<int>(i));
    QAction* chosen = menu.exec(mapToGlobal(cell.bottomLeft() + QPoint(0, 1)));
    if (!chosen) return;
    const int index = chosen->data().toInt();
    Deliver([this, index] { input::ChooseItem(&FGrid, index); });
}

bool TGridWidget::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        int col = 0;
        int row = 0;
        QRect cell;
        const std::string hint =
            CellAt(help->pos(), col, row, cell) ? FGrid.CellHint(col, row) : std::string();
        if (hint.empty() || !FGrid.ShowHint())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), Q(GetShortHint(hint)), this, cell);
        return true;
    }
    return QWidget::event(e);
}

} // namespace

void RegisterGridsPeers(TBackend& backend) {
    backend.RegisterPeerClass(TCustomGrid::ClassInfo(), Make<TCustomGrid, TGridPeer>());
}

} // namespace rt::qtui
