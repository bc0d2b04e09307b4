#pragma once
// Reading back the PDF and XLSX reports as a person's tools see them: the PDF through poppler's
// command-line tools (page count, each page's text, the fonts, a rendered page), the workbook through
// the system's python3 with python3-openpyxl (each cell's type, value and number format, the frozen panes,
// the column widths).
#include "common/TestEnv.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kvxtest::report {

// What a command writes to its standard output (its errors are left on the test's).
inline std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char ch : s) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}

// Text without any white space: the PDF's text as extracted keeps words but not always their spacing.
inline std::string Squeezed(const std::string& s) {
    std::string out;
    for (char ch : s)
        if (ch != ' ' && ch != '\n' && ch != '\r' && ch != '\t' && ch != '\f') out += ch;
    return out;
}

inline int PdfPageCount(const std::string& pdf) {
    std::istringstream in(CommandOutput("pdfinfo " + Quoted(pdf)));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
    return 0;
}

// The text of page n (from 1), squeezed.
inline std::string PdfPageText(const std::string& pdf, int page) {
    const std::string n = std::to_string(page);
    return Squeezed(CommandOutput("pdftotext -enc UTF-8 -f " + n + " -l " + n + " " + Quoted(pdf) + " -"));
}

// pdffonts' table: one line per font with its name, type, encoding and whether it is embedded.
inline std::vector<std::string> PdfFonts(const std::string& pdf) {
    std::vector<std::string> fonts;
    std::istringstream in(CommandOutput("pdffonts " + Quoted(pdf)));
    int line = 0;
    for (std::string l; std::getline(in, l);)
        if (++line > 2 && !l.empty()) fonts.push_back(l);
    return fonts;
}

// Page n rendered in grey at a low resolution: the share of its pixels that are dark.
inline double PdfDarkShare(const std::string& pdf, int page, const std::string& dir) {
    const std::string n = std::to_string(page);
    const std::string base = dir + "/page";
    CommandOutput("pdftoppm -gray -r 40 -f " + n + " -l " + n + " -singlefile " + Quoted(pdf) + " " +
                  Quoted(base));
    const std::string pgm = ReadFile(base + ".pgm");
    // P5, width, height, maximum, then the bytes.
    std::istringstream head(pgm);
    std::string magic;
    int w = 0, h = 0, max = 0;
    head >> magic >> w >> h >> max;
    if (magic != "P5" || w <= 0 || h <= 0) return -1;
    const size_t start = static_cast<size_t>(head.tellg()) + 1;
    if (pgm.size() < start + static_cast<size_t>(w) * h) return -1;
    size_t dark = 0;
    for (size_t i = start; i < start + static_cast<size_t>(w) * h; ++i)
        dark += static_cast<unsigned char>(pgm[i]) < 128;
    return static_cast<double>(dark) / (static_cast<double>(w) * h);
}

// One cell of a workbook's first sheet as openpyxl reads it.
struct XlsxCell {
    std::string Type; // "text", "number", "date" (a date cell's value is then "YYYYMMDD")
    std::string Format, Value;
    std::string Formula; // the formula of a formula cell, its cached result in Value
};

struct XlsxSheet {
    std::string Name, Freeze;
    std::map<std::pair<int, int>, XlsxCell> Cells; // (row, column), both from 1
    std::map<std::string, double> Widths;          // by column letter

    const XlsxCell* At(int row, int col) const {
        auto it = Cells.find({row, col});
        return it == Cells.end() ? nullptr : &it->second;
    }
    // The first row whose cell in column col holds text.
    int RowOf(int col, const std::string& text) const {
        for (const auto& [at, cell] : Cells)
            if (at.second == col && cell.Value == text) return at.first;
        return 0;
    }
};

inline XlsxSheet ReadXlsx(const std::string& path) {
    static const char* const script = R"py(
import sys, datetime, openpyxl
values = openpyxl.load_workbook(sys.argv[1], data_only=True).worksheets[0]
formulas = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print("sheet", values.title, sep="\t")
print("freeze", values.freeze_panes, sep="\t")
for row in values.iter_rows():
    for c in row:
        if c.value is None:
            continue
        v = c.value
        if isinstance(v, datetime.datetime):
            t, v = "date", v.strftime("%Y%m%d")
        elif isinstance(v, (int, float)) and not isinstance(v, bool):
            t = "number"
        else:
            t = "text"
        fc = formulas.cell(row=c.row, column=c.column)
        f = fc.value if fc.data_type == "f" else ""
        print("cell", c.row, c.column, t, c.number_format, f, str(v).replace("\n", "\\n"), sep="\t")
for k, d in values.column_dimensions.items():
    print("width", k, d.width, sep="\t")
)py";
    const std::string scriptFile = path + ".read.py";
    if (FILE* f = fopen(scriptFile.c_str(), "w")) {
        fputs(script, f);
        fclose(f);
    }
    XlsxSheet sheet;
    std::istringstream in(CommandOutput("/usr/bin/python3 " + Quoted(scriptFile) + " " + Quoted(path)));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::string cur;
        for (char ch : line) {
            if (ch == '\t') {
                f.push_back(cur);
                cur.clear();
            } else {
                cur += ch;
            }
        }
        f.push_back(cur);
        if (f[0] == "sheet" && f.size() == 2) sheet.Name = f[1];
        if (f[0] == "freeze" && f.size() == 2) sheet.Freeze = f[1];
        if (f[0] == "cell" && f.size() == 7)
            sheet.Cells[{std::stoi(f[1]), std::stoi(f[2])}] = XlsxCell{f[3], f[4], f[6], f[5]};
        if (f[0] == "width" && f.size() == 3) sheet.Widths[f[1]] = std::stod(f[2]);
    }
    return sheet;
}

} // namespace kvxtest::report
