// libFuzzer target for the report library's parameter reader: any bytes decoded as a wire Variant and
// read as the server module's parameter array, and as a condition array alone. The reader may only
// refuse with its own error; what it accepts must give a statement whose placeholders match its
// bound values, and must go through both writers.
#include "ReceiptQuery.h"

#include "data/WireCodec.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

namespace rq = kvx::report;

void Check(const rq::ReceiptConditions& c, const std::string& ext) {
    const rq::SqlStatement q = rq::BuildReceiptQuery(c);
    size_t marks = 0;
    for (char ch : q.Text) marks += ch == '?';
    if (marks != q.Binds.size()) std::abort();
    // One line carrying the condition texts, so the writers see whatever the input held.
    rq::ReceiptLine l;
    l.Type = c.Factory;
    l.Number = c.NumberRange.From;
    l.ReceiptDate = c.ReceiptDate.From;
    l.DocumentDate = c.PrintDate;
    l.Remark = c.Footer.Lines[0];
    l.HasLine = true;
    rq::ReportHeader h;
    h.ExtName = ext;
    std::string out;
    rq::WriteHtml(out, h, c, {l});
    if (out.find("<script") != std::string::npos) std::abort();
    rq::WriteCsv(out, h, c, {l});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rt::Variant v;
    try {
        v = rt::wire::DecodeVariant(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const rt::wire::EWireError&) {
        return 0;
    }
    try {
        const rq::JobParams j = rq::ReadJobParams(v);
        Check(j.Conditions, j.ExtName);
    } catch (const rq::EReportParams&) {
    }
    try {
        Check(rq::ReadConditions(v), "");
    } catch (const rq::EReportParams&) {
    }
    return 0;
}
