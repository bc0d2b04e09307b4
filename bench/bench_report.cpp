// The report library's direct query: 10,000 receipts (20,000 lines) read from the ERP database and
// written as the HTML report, the CSV, the PDF and the XLSX workbook, beside its floor in the same run:
// the bare SQLite query reading the same rows and columns without formatting, and writing the same
// number of bytes as the HTML raw (with the same sync). Each reports its wall-time rate in lines.
#include "ReceiptQuery.h"
#include "ReportPdf.h"
#include "ReportXlsx.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace rq = kvx::report;

// Every receipt gets two lines, so the row checks and the rates below all use 2 * kReceipts, which
// is 20,000 lines.
constexpr int kReceipts = 10000;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// sqlite3_exec runs every statement in the string, which lets the whole schema file go through one
// call. Any failure aborts the process, so no benchmark runs on a half-built database; err can be
// null, hence the "?".
void Exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "bench_report: %s\n", err ? err : "?");
        std::abort();
    }
}

// A database of the host's schema with kReceipts receipts of two lines each, made once.
struct Fixture {
    std::string Dir, Db, Out;
    size_t HtmlBytes = 0;

    // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable array and not a
    // string literal.
    Fixture() {
        char pattern[] = "/tmp/bench-report-XXXXXX";
        Dir = mkdtemp(pattern);
        Db = Dir + "/erp.db";
        Out = Dir + "/out";
        sqlite3* db = nullptr;
        sqlite3_open(Db.c_str(), &db);
        // All the inserts below go into this one transaction, so tens of thousands of rows cost a
        // single commit instead of one each.
        Exec(db, "BEGIN");
        Exec(db, ReadText(std::string(KVX_SOURCE_DIR) + "/outside/host/sql/schema.sql"));
        Exec(db, "INSERT INTO CMSMB VALUES ('01', '一厂（总装）', ''), ('02', '二厂（机加工）', ''), "
                 "('03', '三厂（热处理）', '')");
        // Twenty items, with kind 'E' for items 0, 5, 10 and 15 and 'F' for the rest.
        for (int i = 0; i < 20; ++i) {
            char sql[256];
            std::snprintf(sql, sizeof sql,
                          "INSERT INTO INVMB VALUES ('20-IT-%04d', '零件 %d', '规格 %d 型', '件', '%s')", i,
                          i, i, i % 5 == 0 ? "E" : "F");
            Exec(db, sql);
        }
        sqlite3_stmt* head = nullptr;
        sqlite3_stmt* line = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO MOCTF VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)", -1, &head, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO MOCTG VALUES (?1, ?2, ?3, ?4, ?5, ?6, '')", -1, &line, nullptr);
        // For i = 13 the number is "20240000013", the date "20240214" (month 1 + 13 % 12, day 1 +
        // 13 % 28) and the document date "20240217". Every seventh receipt gets approval "N", and
        // the factories cycle through 01, 02 and 03.
        for (int i = 0; i < kReceipts; ++i) {
            char number[16], date[16], doc[16];
            std::snprintf(number, sizeof number, "2024%07d", i);
            std::snprintf(date, sizeof date, "2024%02d%02d", 1 + i % 12, 1 + i % 28);
            std::snprintf(doc, sizeof doc, "2024%02d%02d", 1 + i % 12, 1 + (i + 3) % 28);
            const char* approval = i % 7 == 0 ? "N" : "Y";
            const char* factory = i % 3 == 0 ? "01" : i % 3 == 1 ? "02" : "03";
            // Literals are bound SQLITE_STATIC because they live for the whole program. The stack
            // buffers, rewritten on every pass, are bound SQLITE_TRANSIENT so SQLite copies them.
            sqlite3_bind_text(head, 1, "5801", -1, SQLITE_STATIC);
            sqlite3_bind_text(head, 2, number, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(head, 3, date, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(head, 4, factory, -1, SQLITE_STATIC);
            sqlite3_bind_text(head, 5, doc, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(head, 6, approval, -1, SQLITE_STATIC);
            sqlite3_bind_text(head, 7, "齿轮箱总成入库 <批次>", -1, SQLITE_STATIC);
            sqlite3_step(head);
            sqlite3_reset(head);
            // The lines are numbered "0001" and "0002". The item (i + k) % 20 wraps, so for i =
            // 19, k = 1 it is "20-IT-0000", and every line names one of the twenty items above.
            // The quantity 10 + (i % 50) * 1.5 runs from 10 to 83.5.
            for (int k = 1; k <= 2; ++k) {
                char lineNo[8], item[16];
                std::snprintf(lineNo, sizeof lineNo, "%04d", k);
                std::snprintf(item, sizeof item, "20-IT-%04d", (i + k) % 20);
                sqlite3_bind_text(line, 1, "5801", -1, SQLITE_STATIC);
                sqlite3_bind_text(line, 2, number, -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(line, 3, lineNo, -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(line, 4, item, -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(line, 5, "W01", -1, SQLITE_STATIC);
                sqlite3_bind_double(line, 6, 10 + (i % 50) * 1.5);
                sqlite3_step(line);
                sqlite3_reset(line);
            }
        }
        sqlite3_finalize(head);
        sqlite3_finalize(line);
        Exec(db, "COMMIT");
        sqlite3_close(db);
    }
    // Removes the database and every report written beside it; errors are swallowed so exit never
    // throws.
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
};

// The function-local static builds the fixture on the first call only, so every benchmark in the
// run reads the same database.
Fixture& Shared() {
    static Fixture f;
    return f;
}

// The same conditions feed every writer and both floors, so they all select the same 20,000 rows.
rq::ReceiptConditions All() {
    rq::ReceiptConditions c;
    c.ItemKind = 3;
    return c;
}

// The library's work for a direct query: select, format, write atomically.
void BM_DirectQueryToHtml(benchmark::State& state) {
    Fixture& f = Shared();
    const rq::ReceiptConditions c = All();
    rq::ReportHeader h;
    for (auto _ : state) {
        const auto lines = rq::FetchReceipts(f.Db, c);
        std::string html;
        rq::WriteHtml(html, h, c, lines);
        rq::WriteFileAtomically(f.Out + ".html", html);
        // Kept in the fixture so BM_Floor_RawWrite writes the same number of bytes as the last
        // HTML.
        f.HtmlBytes = html.size();
        if (lines.size() != 2 * kReceipts) state.SkipWithError("wrong row count");
    }
    state.counters["rows"] = 2 * kReceipts;
    state.counters["bytes"] = static_cast<double>(f.HtmlBytes);
    // Counted in lines, so the rate is lines per second of wall time and compares directly with
    // the floors.
    state.SetItemsProcessed(state.iterations() * 2 * kReceipts);
}
BENCHMARK(BM_DirectQueryToHtml)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same query written by one of the other writers; Write answers the file's size.
template <class Write> void DirectQueryTo(benchmark::State& state, Write write) {
    Fixture& f = Shared();
    const rq::ReceiptConditions c = All();
    rq::ReportHeader h;
    size_t bytes = 0;
    for (auto _ : state) {
        const auto lines = rq::FetchReceipts(f.Db, c);
        bytes = write(f, h, c, lines);
        if (lines.size() != 2 * kReceipts) state.SkipWithError("wrong row count");
    }
    state.counters["rows"] = 2 * kReceipts;
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * 2 * kReceipts);
}

void BM_DirectQueryToCsv(benchmark::State& state) {
    DirectQueryTo(state, [](Fixture& f, const rq::ReportHeader& h, const rq::ReceiptConditions& c,
                            const std::vector<rq::ReceiptLine>& lines) {
        std::string csv;
        rq::WriteCsv(csv, h, c, lines);
        rq::WriteFileAtomically(f.Out + ".csv", csv);
        return csv.size();
    });
}
BENCHMARK(BM_DirectQueryToCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectQueryToPdf(benchmark::State& state) {
    DirectQueryTo(state, [](Fixture& f, const rq::ReportHeader& h, const rq::ReceiptConditions& c,
                            const std::vector<rq::ReceiptLine>& lines) {
        std::string pdf;
        rq::WritePdf(pdf, h, c, lines);
        rq::WriteFileAtomically(f.Out + ".pdf", pdf);
        return pdf.size();
    });
}
BENCHMARK(BM_DirectQueryToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectQueryToXlsx(benchmark::State& state) {
    DirectQueryTo(state, [](Fixture& f, const rq::ReportHeader& h, const rq::ReceiptConditions& c,
                            const std::vector<rq::ReceiptLine>& lines) {
        const std::string path = f.Out + ".xlsx";
        // This writer is handed a path to write into instead of a string, so the size is read back
        // from the final file afterwards.
        rq::WriteFileAtomically(path, [&](const std::string& temp) { rq::WriteXlsx(temp, h, c, lines); });
        return static_cast<size_t>(std::filesystem::file_size(path));
    });
}
BENCHMARK(BM_DirectQueryToXlsx)->Unit(benchmark::kMillisecond)->UseRealTime();

// Floor, first half: the same statement stepped over the same rows, every column read, nothing kept.
void BM_Floor_BareQuery(benchmark::State& state) {
    Fixture& f = Shared();
    // The statement text is built once, outside the timing; opening, preparing and stepping are
    // timed on every iteration.
    const rq::SqlStatement q = rq::BuildReceiptQuery(All());
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(f.Db.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, q.Text.c_str(), -1, &s, nullptr);
        size_t rows = 0, bytes = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            // Reading columns 0 to 15 as text and 16 as a double makes SQLite produce each value.
            // Summing the byte counts and passing the sum to DoNotOptimize keeps the compiler from
            // dropping the reads.
            for (int col = 0; col < 16; ++col) {
                sqlite3_column_text(s, col);
                bytes += sqlite3_column_bytes(s, col);
            }
            benchmark::DoNotOptimize(sqlite3_column_double(s, 16));
            ++rows;
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        benchmark::DoNotOptimize(bytes);
        if (rows != 2 * kReceipts) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * 2 * kReceipts);
}
BENCHMARK(BM_Floor_BareQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

// Floor, second half: the HTML's byte count written raw to a file and synced.
void BM_Floor_RawWrite(benchmark::State& state) {
    Fixture& f = Shared();
    // If this floor runs before BM_DirectQueryToHtml, or without it, the size is unknown. So the
    // HTML is built once here, before the timed loop, to get it.
    if (f.HtmlBytes == 0) {
        std::string html;
        rq::WriteHtml(html, rq::ReportHeader{}, All(), rq::FetchReceipts(f.Db, All()));
        f.HtmlBytes = html.size();
    }
    // Only the byte count matters here, so the content is filler.
    const std::string data(f.HtmlBytes, 'x');
    const std::string path = f.Out + ".raw";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        size_t done = 0;
        // write may write less than asked, so the loop continues from the offset reached. It stops
        // on an error or a zero return rather than spinning.
        while (done < data.size()) {
            const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::fsync(fd);
        ::close(fd);
    }
    state.counters["bytes"] = static_cast<double>(f.HtmlBytes);
    // Counted as the same 20,000 lines, even though no rows are read, so this floor's rate lines
    // up with the writers' rates.
    state.SetItemsProcessed(state.iterations() * 2 * kReceipts);
}
BENCHMARK(BM_Floor_RawWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
