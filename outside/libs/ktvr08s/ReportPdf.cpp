/*
 * Draws the receipt report as an A4 landscape PDF with cairo and Pango and appends the bytes to a
 * string. WritePdf builds a PdfReport, whose constructor turns WalkReportRows' rows into PdfRows
 * and measures each one's height. Write then splits those heights into pages and draws each page
 * in turn: the first page's head, the table with its column heads repeated, the blocks printed
 * once after the table, and the every-page blocks and page number at the foot. PdfDocument owns
 * the surface and a single Pango layout reused for every measurement and drawing, and caches
 * fonts, line heights and narrow widths per font. Pages are decided from measured heights before
 * anything is drawn, so measuring and drawing must use the same fonts, widths and line limits.
 */
#include "ReportPdf.h"
#include "support/TextLanguage.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <dlfcn.h>

#include <algorithm>
#include <memory>

namespace kvx::report {

namespace {

// A4 landscape in points, and the printable area inside the margins.
constexpr double kPageWidth = 841.89;
constexpr double kPageHeight = 595.28;
constexpr double kMargin = 28;
// The printable width is 841.89 - 56 = 785.89 points.
constexpr double kWidth = kPageWidth - 2 * kMargin;
// Padding inside each cell. Prepare narrows the wrap width by 2 * kPadX, Draw starts the text
// kPadX, kPadY from the cell's corner, and RowHeight adds 2 * kPadY.
constexpr double kPadX = 2, kPadY = 1.5;
constexpr double kBodySize = 7; // points, the table
constexpr double kMetaSize = 8; // the print data, conditions and blocks
constexpr double kTitleSize = 14;
// A cell shows at most this many lines; a longer text ends in an ellipsis (the files for spreadsheets
// keep it whole), so no row can outgrow a page.
constexpr int kCellLines = 8;
// The most lines the first page's condition text takes; a longer text ends in an ellipsis like a
// cell.
constexpr int kConditionLines = 6;
// A comma-separated family list as pango_font_description_from_string reads it, so every font
// description names all four families.
constexpr const char* kFamilies = "WenQuanYi Micro Hei,Noto Sans CJK SC,Noto Sans CJK TC,sans-serif";

// The widths of the fifteen columns in points (ColumnHeads' order); the remark takes the rest.
constexpr std::array<double, 14> kColumnWidths = {50, 50, 26, 56, 66, 40, 24, 60, 74, 58, 46, 42, 48, 26};

// The fourteen fixed widths add up to 666, so the remark column gets 785.89 - 666 = 119.89 points.
double ColumnWidth(size_t i) {
    if (i < kColumnWidths.size()) return kColumnWidths[i];
    double used = 0;
    for (double w : kColumnWidths) used += w;
    return kWidth - used;
}

// The language set on the Pango context, which Pango uses in choosing fonts. Simplified and any
// value outside the enum end in "zh-cn".
const char* PangoLanguageTag(ReportLanguage l) {
    switch (l) {
    case ReportLanguage::English:
        return "en";
    case ReportLanguage::Traditional:
        return "zh-tw";
    case ReportLanguage::Simplified:
        break;
    }
    return "zh-cn";
}

// The characters whose advance is measured once per font; any other counts as a full em (two beyond
// the basic planes' common scripts), more than any font of the list gives it.
constexpr std::string_view kNarrow = "0123456789abcdefghijklnopqrstuvxyz-/.:,;()_+*#'\" ";

// Takes a single byte. A UTF-8 lead byte is never in the list, so every non-ASCII character counts
// as wide.
bool IsNarrow(unsigned char ch) {
    return kNarrow.find(static_cast<char>(ch)) != std::string_view::npos;
}

// The document being drawn: the surface, one context and one layout per font, reused for every text.
class PdfDocument {
public:
    // Sets up the stream surface (Append writes into FOut), a private font map, and a context at
    // 72 dpi so Pango sizes are page points. Hinting and glyph-position rounding are turned off,
    // which keeps measured widths free of pixel-grid adjustments. The layout wraps at words, then
    // at characters, and ends a text cut by its line limit with an ellipsis.
    PdfDocument(std::string& Out, ReportLanguage Language) : FOut(Out), FWords(WordsOf(Language)) {
        KeepTextLibrariesLoaded();
        FSurface = cairo_pdf_surface_create_for_stream(&PdfDocument::Append, this, kPageWidth, kPageHeight);
        FCairo = cairo_create(FSurface);
        FFontMap = pango_cairo_font_map_new();
        FContext = pango_font_map_create_context(FFontMap);
        pango_cairo_update_context(FCairo, FContext);
        pango_cairo_context_set_resolution(FContext, 72); // font sizes in the page's points
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(FContext, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(FContext, FALSE);
        pango_context_set_language(FContext, pango_language_from_string(PangoLanguageTag(Language)));
        FLayout = pango_layout_new(FContext);
        pango_layout_set_wrap(FLayout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_ellipsize(FLayout, PANGO_ELLIPSIZE_END);
    }

    // The layout and context go before the font map they came from, and the cairo context before
    // the surface it draws on. Font descriptions are freed only where FontOf made one.
    ~PdfDocument() {
        if (FLayout) g_object_unref(FLayout);
        if (FContext) g_object_unref(FContext);
        if (FFontMap) g_object_unref(FFontMap);
        for (auto* f : FFonts)
            if (f) pango_font_description_free(f);
        if (FCairo) cairo_destroy(FCairo);
        if (FSurface) cairo_surface_destroy(FSurface);
    }

    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    void SetTitle(const std::string& Title) {
        cairo_pdf_surface_set_metadata(FSurface, CAIRO_PDF_METADATA_TITLE, Title.c_str());
        cairo_pdf_surface_set_metadata(FSurface, CAIRO_PDF_METADATA_CREATOR, "KTVR08S");
    }

    // Indices into the per-font caches; FontCount sizes those arrays.
    enum Font { Body, BodyBold, Meta, MetaBold, Title, FontCount };

    // The height Text takes in Width at most MaxLines lines.
    double Measure(Font f, std::string_view Text, double Width, int MaxLines) {
        // A text whose widest possible run fits needs no shaping to be measured.
        if (Text.find('\n') == std::string_view::npos && MostWidth(f, Text) <= Width - 2 * kPadX)
            return LineHeight(f);
        // A negative layout height (set in Prepare) limits the text to MaxLines lines, so the
        // measured height never goes past them.
        Prepare(f, Text, Width, MaxLines, PANGO_ALIGN_LEFT);
        int w = 0, h = 0;
        pango_layout_get_size(FLayout, &w, &h);
        return std::max(LineHeight(f), static_cast<double>(h) / PANGO_SCALE);
    }

    void Draw(Font f, std::string_view Text, double X, double Y, double Width, int MaxLines,
              PangoAlignment Align = PANGO_ALIGN_LEFT) {
        // Draw goes through the same Prepare as Measure, so a text wraps and cuts exactly where it
        // was measured.
        if (Text.empty()) return;
        Prepare(f, Text, Width, MaxLines, Align);
        cairo_move_to(FCairo, X + kPadX, Y + kPadY);
        pango_cairo_show_layout(FCairo, FLayout);
    }

    // Cached per font, with zero meaning not yet measured. The sample holds an ascender, a
    // descender and a Han character, so one line's height fits both scripts. Width 0 means no
    // wrapping.
    double LineHeight(Font f) {
        double& h = FLineHeights[f];
        if (h == 0) {
            Prepare(f, "Ag国", 0, 1, PANGO_ALIGN_LEFT);
            int w = 0, ph = 0;
            pango_layout_get_size(FLayout, &w, &ph);
            h = static_cast<double>(ph) / PANGO_SCALE;
        }
        return h;
    }

    // An upper bound of Text's width in font f.
    double MostWidth(Font f, std::string_view Text) {
        // The widest of kNarrow's characters, measured once per font (zero means not yet). Every
        // narrow character then counts at that width, which keeps the sum an upper bound.
        double& narrow = FNarrowWidths[f];
        if (narrow == 0) {
            for (char ch : kNarrow) {
                Prepare(f, std::string_view(&ch, 1), 0, 1, PANGO_ALIGN_LEFT);
                int w = 0, h = 0;
                pango_layout_get_size(FLayout, &w, &h);
                narrow = std::max(narrow, static_cast<double>(w) / PANGO_SCALE);
            }
        }
        double width = 0;
        for (size_t i = 0; i < Text.size(); ++i) {
            const unsigned char ch = static_cast<unsigned char>(Text[i]);
            // UTF-8 continuation bytes add nothing; only the lead byte counts for the character.
            if ((ch & 0xC0) == 0x80) continue;
            // For example, "5801国" in Body (7 pt) costs 4 × narrow + 7, because 国's lead byte is
            // below 0xF0. A four-byte character costs 14.
            width += IsNarrow(ch) ? narrow : ch >= 0xF0 ? 2 * FontSize(f) : FontSize(f);
        }
        return width;
    }

    // Puts the source back to black, so text drawn afterwards is not tinted.
    void Fill(double X, double Y, double W, double H, double Grey) {
        cairo_set_source_rgb(FCairo, Grey, Grey, Grey);
        cairo_rectangle(FCairo, X, Y, W, H);
        cairo_fill(FCairo);
        cairo_set_source_rgb(FCairo, 0, 0, 0);
    }

    // Thin inner rules use the default grey; frame lines and the total's rule pass 0 for black.
    void Line(double X1, double Y1, double X2, double Y2, double Width, double Grey = 0.45) {
        cairo_set_source_rgb(FCairo, Grey, Grey, Grey);
        cairo_set_line_width(FCairo, Width);
        cairo_move_to(FCairo, X1, Y1);
        cairo_line_to(FCairo, X2, Y2);
        cairo_stroke(FCairo);
        cairo_set_source_rgb(FCairo, 0, 0, 0);
    }

    void ShowPage() { cairo_show_page(FCairo); }

    // Ends the document; raises when cairo could not make or write it.
    void Finish() {
        // Drawing errors are recorded on the context and write errors from Append on the surface,
        // so the context's status is checked first and the surface's only when that one succeeded.
        cairo_surface_finish(FSurface);
        cairo_status_t st = cairo_status(FCairo);
        if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(FSurface);
        if (st != CAIRO_STATUS_SUCCESS)
            throw EReportFailure(FillText(FWords.PdfFailed, {cairo_status_to_string(st)}));
    }

private:
    // No exception may cross cairo's C callback, so a failed append, such as one out of memory,
    // becomes CAIRO_STATUS_WRITE_ERROR, which Finish then raises.
    static cairo_status_t Append(void* Closure, const unsigned char* Data, unsigned int Length) {
        try {
            static_cast<PdfDocument*>(Closure)->FOut.append(reinterpret_cast<const char*>(Data), Length);
            return CAIRO_STATUS_SUCCESS;
        } catch (...) {
            return CAIRO_STATUS_WRITE_ERROR;
        }
    }

    // Title and any other value take the title size.
    static double FontSize(Font f) {
        switch (f) {
        case Body:
        case BodyBold:
            return kBodySize;
        case Meta:
        case MetaBold:
            return kMetaSize;
        default:
            return kTitleSize;
        }
    }

    // Made on first use and kept in FFonts until the destructor. The size is in Pango units
    // (points × PANGO_SCALE). BodyBold, MetaBold and Title are bold.
    PangoFontDescription* FontOf(Font f) {
        PangoFontDescription*& d = FFonts[f];
        if (!d) {
            d = pango_font_description_from_string(kFamilies);
            pango_font_description_set_size(d, static_cast<gint>(FontSize(f) * PANGO_SCALE));
            if (f == BodyBold || f == MetaBold || f == Title)
                pango_font_description_set_weight(d, PANGO_WEIGHT_BOLD);
        }
        return d;
    }

    // The font is changed only when it differs from the last one set; FCurrentFont starts at -1 so
    // the first call always sets it. A Width of 0 or less means no wrapping, a single line as long
    // as the text.
    void Prepare(Font f, std::string_view Text, double Width, int MaxLines, PangoAlignment Align) {
        if (f != FCurrentFont) {
            pango_layout_set_font_description(FLayout, FontOf(f));
            FCurrentFont = f;
        }
        pango_layout_set_width(FLayout, Width > 0 ? static_cast<int>((Width - 2 * kPadX) * PANGO_SCALE) : -1);
        pango_layout_set_height(FLayout, -MaxLines);
        pango_layout_set_alignment(FLayout, Align);
        pango_layout_set_text(FLayout, Text.data(), static_cast<int>(Text.size()));
    }

    std::string& FOut;
    const ReportWords& FWords;
    cairo_surface_t* FSurface = nullptr;
    cairo_t* FCairo = nullptr;
    PangoFontMap* FFontMap = nullptr;
    PangoContext* FContext = nullptr;
    PangoLayout* FLayout = nullptr;
    // In the three caches, null or zero marks an entry not yet computed.
    std::array<PangoFontDescription*, FontCount> FFonts{};
    std::array<double, FontCount> FLineHeights{};
    std::array<double, FontCount> FNarrowWidths{};
    int FCurrentFont = -1;
};

// What one row of the table shows: its texts and the height they need.
struct PdfRow {
    RowKind Kind;
    // Height includes the vertical padding.
    std::array<std::string, 15> Cells; // lines: every column; others: [0] the label, [12] the quantity
    double Height = 0;
};

class PdfReport {
public:
    // FDoc is declared first, so it exists before the body runs. The body measures every row, so
    // the rows are complete when Write starts.
    PdfReport(std::string& Out, const ReportHeader& h, const ReceiptConditions& c,
              const std::vector<ReceiptLine>& Lines)
        : FDoc(Out, h.Language), FHeader(h), FConditions(c), FWords(WordsOf(h.Language)),
          FByDocument(LayoutByDocumentDate(h.ExtName)) {
        FDoc.SetTitle(ReportTitle(h));
        CollectRows(Lines);
    }

    // Each page draws the rows from its start up to the next page's start. Every page gets the
    // foot, and only the last page gets the blocks printed once.
    void Write() {
        const std::vector<size_t> pageStarts = Paginate();
        const int pages = static_cast<int>(pageStarts.size());
        for (int page = 0; page < pages; ++page) {
            const size_t from = pageStarts[page];
            const size_t to = page + 1 < pages ? pageStarts[page + 1] : FRows.size();
            double y = kMargin;
            if (page == 0) y = DrawFirstPageHead(y);
            // The head of the table appears on the first page even with no rows. A page added only
            // for the once-printed blocks has from == to and no table.
            if (from < to || page == 0) y = DrawTableRows(y, from, to);
            if (page == pages - 1) DrawOnceBlocks(y);
            DrawPageFoot(page + 1, pages);
            FDoc.ShowPage();
        }
        FDoc.Finish();
    }

private:
    void CollectRows(const std::vector<ReceiptLine>& Lines) {
        // Room for the lines plus a quarter again for group heads and subtotals, and a few for the
        // no-lines row and the total.
        FRows.reserve(Lines.size() + Lines.size() / 4 + 4);
        const int style = FConditions.DateStyle;
        WalkReportRows(Lines, FByDocument, [&](const ReportRow& r) {
            PdfRow row{r.Kind, {}, 0};
            switch (r.Kind) {
            case RowKind::GroupHead:
                row.Cells[0] = std::string(FByDocument ? FWords.DocumentDate : FWords.ReceiptDate) + " " +
                               FormatReportDate(*r.GroupDate, style);
                break;
            case RowKind::Line:
                row.Cells = LineCells(*r.Line, FByDocument, style, FWords);
                // Only line cells come from the database, and only they go through PrintableText;
                // the other rows' labels come from ReportWords and the formatters.
                for (auto& cell : row.Cells) cell = PrintableText(cell);
                break;
            case RowKind::Subtotal:
            case RowKind::Total:
                row.Cells[0] =
                    TotalsText(r.Kind == RowKind::Total ? FWords.Total : FWords.Subtotal, r.Totals, FWords);
                row.Cells[kQuantityColumn] = FormatQuantity(r.Totals.Quantity);
                break;
            case RowKind::NoLines:
                row.Cells[0] = FWords.NoLines;
                break;
            }
            // Heights are measured here, before any page is drawn, because Paginate decides the
            // pages from them alone.
            row.Height = RowHeight(row);
            FRows.push_back(std::move(row));
        });
    }

    // A line row takes its tallest non-empty cell at that column's width, up to kCellLines lines.
    // Every row is at least one bold body line tall. For example, a remark wrapped to three lines
    // gives three line heights plus 3 points of padding.
    double RowHeight(const PdfRow& row) {
        double h = 0;
        if (row.Kind == RowKind::Line) {
            for (size_t i = 0; i < row.Cells.size(); ++i)
                if (!row.Cells[i].empty())
                    h = std::max(h,
                                 FDoc.Measure(PdfDocument::Body, row.Cells[i], ColumnWidth(i), kCellLines));
        }
        h = std::max(h, FDoc.LineHeight(PdfDocument::BodyBold));
        return h + 2 * kPadY;
    }

    // Half-open: SpanWidth(0, kQuantityColumn) is the first twelve columns, 592 points, the span
    // of a subtotal's label.
    double SpanWidth(size_t from, size_t to) const {
        double w = 0;
        for (size_t i = from; i < to; ++i) w += ColumnWidth(i);
        return w;
    }

    // Measured once; a head may take up to three lines in its column.
    double HeadHeight() {
        if (FHeadHeight == 0) {
            const auto heads = ColumnHeads(FByDocument, FHeader.Language);
            for (size_t i = 0; i < heads.size(); ++i)
                FHeadHeight =
                    std::max(FHeadHeight, FDoc.Measure(PdfDocument::BodyBold, heads[i], ColumnWidth(i), 3));
            FHeadHeight += 2 * kPadY;
        }
        return FHeadHeight;
    }

    // The first page's head: title, print data, conditions.
    std::string MetaText() const {
        // Empty values are left out with their labels. An empty PrintDate stays empty after
        // formatting, so it is left out too.
        std::string meta;
        auto add = [&](const char* label, const std::string& value) {
            if (value.empty()) return;
            if (!meta.empty()) meta += "    ";
            meta += label;
            meta += ": ";
            meta += value;
        };
        add(FWords.Company, FHeader.Company);
        add(FWords.Database, FHeader.Database);
        add(FWords.Maker, FHeader.User);
        add(FWords.PrintDate, FormatReportDate(FConditions.PrintDate, FConditions.DateStyle));
        add(FWords.Job, FHeader.JobText);
        add(FWords.GeneratedAt, FHeader.GeneratedAt);
        return PrintableText(meta);
    }

    std::string ConditionsText() const {
        std::string text;
        for (const auto& [label, value] : ConditionList(FConditions, FHeader.Language)) {
            if (!text.empty()) text += "    ";
            text += label + ": " + value;
        }
        return PrintableText(text);
    }

    // Must add up the same heights and gaps (4 after the title, 6 after the conditions) as
    // DrawFirstPageHead. If the two differed, the first page's rows would be drawn past BodyBottom
    // or leave a gap.
    double FirstPageHeadHeight() {
        const std::string title = PrintableText(ReportTitle(FHeader));
        return FDoc.Measure(PdfDocument::Title, title, kWidth, 2) + 4 +
               FDoc.Measure(PdfDocument::Meta, MetaText(), kWidth, 3) +
               FDoc.Measure(PdfDocument::Meta, ConditionsText(), kWidth, kConditionLines) + 6;
    }

    double DrawFirstPageHead(double y) {
        const std::string title = PrintableText(ReportTitle(FHeader));
        FDoc.Draw(PdfDocument::Title, title, kMargin, y, kWidth, 2, PANGO_ALIGN_CENTER);
        y += FDoc.Measure(PdfDocument::Title, title, kWidth, 2) + 4;
        const std::string meta = MetaText();
        FDoc.Draw(PdfDocument::Meta, meta, kMargin, y, kWidth, 3);
        y += FDoc.Measure(PdfDocument::Meta, meta, kWidth, 3);
        const std::string conditions = ConditionsText();
        FDoc.Draw(PdfDocument::Meta, conditions, kMargin, y, kWidth, kConditionLines);
        return y + FDoc.Measure(PdfDocument::Meta, conditions, kWidth, kConditionLines) + 6;
    }

    // The footer and sign-off blocks: those printed on every page, or those printed once.
    std::vector<const NoteBlock*> Blocks(bool EveryPage) const {
        std::vector<const NoteBlock*> out;
        // The footer comes before the sign-off, both when measuring and when drawing.
        for (const NoteBlock* b : {&FConditions.Footer, &FConditions.SignOff})
            if (NoteHasLines(*b) && b->EveryPage == EveryPage) out.push_back(b);
        return out;
    }

    std::string BlockText(const NoteBlock& b) const {
        // The label and code form the first line and each non-empty line follows it, so four lines
        // fit a block whole.
        std::string text = &b == &FConditions.Footer ? FWords.Footer : FWords.SignOff;
        if (!b.Code.empty()) text += " " + b.Code;
        for (const auto& line : b.Lines)
            if (!line.empty()) text += "\n" + line;
        return PrintableText(text);
    }

    double BlocksHeight(bool EveryPage) {
        double h = 0;
        for (const NoteBlock* b : Blocks(EveryPage))
            h += FDoc.Measure(PdfDocument::Meta, BlockText(*b), kWidth, 4) + 4;
        return h;
    }

    double DrawBlocks(bool EveryPage, double y) {
        for (const NoteBlock* b : Blocks(EveryPage)) {
            const std::string text = BlockText(*b);
            FDoc.Draw(PdfDocument::Meta, text, kMargin, y, kWidth, 4);
            y += FDoc.Measure(PdfDocument::Meta, text, kWidth, 4) + 4;
        }
        return y;
    }

    // Where the table has to end on every page: above the page number and the every-page blocks.
    double BodyBottom() {
        // Cached, with zero meaning not yet computed. The table stops above the page number line,
        // its 4-point gap and the every-page blocks; DrawPageFoot places those blocks at the same
        // height.
        if (FBodyBottom == 0)
            FBodyBottom = kPageHeight - kMargin - FDoc.LineHeight(PdfDocument::Meta) - 4 - BlocksHeight(true);
        return FBodyBottom;
    }

    // The first row of every page. The blocks printed once follow the total, on a page of their own
    // when the last page has no room left for them.
    std::vector<size_t> Paginate() {
        // The first page's rows start below its head and the column heads; later pages start below
        // the repeated column heads only.
        std::vector<size_t> starts{0};
        const double bottom = BodyBottom();
        double y = kMargin + FirstPageHeadHeight() + HeadHeight();
        for (size_t i = 0; i < FRows.size(); ++i) {
            // A row that would pass the bottom starts a new page, unless its page has no row yet.
            // That includes the first row of the first page, whose y is already past the test's
            // threshold. A row taller than the body is therefore still placed on a page of its
            // own.
            if (y + FRows[i].Height > bottom && y > kMargin + HeadHeight() + 0.01 &&
                !(starts.size() == 1 && i == 0)) {
                starts.push_back(i);
                y = kMargin + HeadHeight();
            }
            y += FRows[i].Height;
        }
        const double once = BlocksHeight(false);
        // The start at FRows.size() makes an extra page with no rows. DrawOnceBlocks repeats the
        // same test with the same gap.
        if (once > 0 && y + 6 + once > bottom) starts.push_back(FRows.size());
        return starts;
    }

    // Returns the y below the last row, where the blocks printed once begin.
    double DrawTableRows(double y, size_t from, size_t to) {
        const double top = y;
        const auto heads = ColumnHeads(FByDocument, FHeader.Language);
        const double head = HeadHeight();
        FDoc.Fill(kMargin, y, kWidth, head, 0.86);
        double x = kMargin;
        for (size_t i = 0; i < heads.size(); ++i) {
            FDoc.Draw(PdfDocument::BodyBold, heads[i], x, y, ColumnWidth(i), 3,
                      i == kQuantityColumn ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
            x += ColumnWidth(i);
        }
        y += head;
        FDoc.Line(kMargin, y, kMargin + kWidth, y, 0.6, 0);
        // The column rules run down each stretch of line rows; heads, subtotals and totals span the table.
        double ruled = top;
        const auto rule = [&](double bottom) {
            double rx = kMargin;
            // Fourteen rules, one after each column but the last; the frame draws the right edge.
            for (size_t i = 0; i < 14; ++i) {
                rx += ColumnWidth(i);
                // When two full-width rows follow each other, bottom equals ruled and no rule of
                // zero length is drawn.
                if (bottom > ruled) FDoc.Line(rx, ruled, rx, bottom, 0.3);
            }
        };
        for (size_t r = from; r < to; ++r) {
            const PdfRow& row = FRows[r];
            // A full-width row first closes the stretch above it; the next stretch begins below
            // it, so no column rules cross it.
            if (row.Kind != RowKind::Line) {
                rule(y);
                ruled = y + row.Height;
            }
            switch (row.Kind) {
            case RowKind::Line:
                x = kMargin;
                for (size_t i = 0; i < row.Cells.size(); ++i) {
                    FDoc.Draw(PdfDocument::Body, row.Cells[i], x, y, ColumnWidth(i), kCellLines,
                              i == kQuantityColumn ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
                    x += ColumnWidth(i);
                }
                break;
            case RowKind::GroupHead:
            case RowKind::NoLines:
                if (row.Kind == RowKind::GroupHead) FDoc.Fill(kMargin, y, kWidth, row.Height, 0.94);
                FDoc.Draw(PdfDocument::BodyBold, row.Cells[0], kMargin, y, kWidth, 1);
                break;
            case RowKind::Subtotal:
            case RowKind::Total:
                if (row.Kind == RowKind::Total) FDoc.Line(kMargin, y, kMargin + kWidth, y, 1.2, 0);
                // The label spans columns 0 to 11, and the quantity is right-aligned in its own
                // column, as in the line rows.
                FDoc.Draw(PdfDocument::BodyBold, row.Cells[0], kMargin, y, SpanWidth(0, kQuantityColumn), 1);
                FDoc.Draw(PdfDocument::BodyBold, row.Cells[kQuantityColumn],
                          kMargin + SpanWidth(0, kQuantityColumn), y, ColumnWidth(kQuantityColumn), 1,
                          PANGO_ALIGN_RIGHT);
                break;
            }
            y += row.Height;
            // Each row ends with a thin rule. The last row's rule also serves as the frame's
            // bottom edge, drawn below with the left, right and top edges.
            FDoc.Line(kMargin, y, kMargin + kWidth, y, 0.3);
        }
        rule(y);
        FDoc.Line(kMargin, top, kMargin, y, 0.6, 0);
        FDoc.Line(kMargin + kWidth, top, kMargin + kWidth, y, 0.6, 0);
        FDoc.Line(kMargin, top, kMargin + kWidth, top, 0.6, 0);
        return y;
    }

    void DrawOnceBlocks(double y) {
        if (Blocks(false).empty()) return;
        // The same test Paginate makes. When it fails, this is the extra page Paginate added, so
        // the blocks start at its top margin.
        if (y + 6 + BlocksHeight(false) > BodyBottom()) y = kMargin; // the page of their own
        DrawBlocks(false, y + 6);
    }

    void DrawPageFoot(int page, int pages) {
        const double pageLine = FDoc.LineHeight(PdfDocument::Meta);
        // The every-page blocks end 4 points above the page number's line, the space BodyBottom
        // keeps free.
        DrawBlocks(true, kPageHeight - kMargin - pageLine - 4 - BlocksHeight(true));
        FDoc.Draw(PdfDocument::Meta, PageNumberText(FWords, page, pages), kMargin,
                  kPageHeight - kMargin - pageLine, kWidth, 1, PANGO_ALIGN_CENTER);
    }

    PdfDocument FDoc;
    const ReportHeader& FHeader;
    const ReceiptConditions& FConditions;
    const ReportWords& FWords;
    const bool FByDocument;
    std::vector<PdfRow> FRows;
    double FHeadHeight = 0;
    double FBodyBottom = 0;
};

} // namespace

// Runs once per process through the static's initializer. RTLD_NOLOAD returns a handle only for a
// library that is already loaded, so nothing new is loaded and a missing one is passed over.
// RTLD_NODELETE keeps each library that is found mapped after its handles are closed. The handles
// are never closed.
void KeepTextLibrariesLoaded() {
    static const bool kept = [] {
        for (const char* lib :
             {"libpangocairo-1.0.so.0", "libpangoft2-1.0.so.0", "libpango-1.0.so.0", "libgobject-2.0.so.0",
              "libglib-2.0.so.0", "libharfbuzz.so.0", "libfontconfig.so.1", "libcairo.so.2"})
            dlopen(lib, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return true;
    }();
    (void)kept;
}

// All rows are built and measured when the report is constructed, before Write draws anything.
// Raises EReportFailure when cairo could not make or write the document.
void WritePdf(std::string& Out, const ReportHeader& h, const ReceiptConditions& c,
              const std::vector<ReceiptLine>& Lines) {
    PdfReport report(Out, h, c, Lines);
    report.Write();
}

} // namespace kvx::report
