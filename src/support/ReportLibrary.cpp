/*
 * Builds the parameter array a report library is run with, and wraps loading that library, finding
 * its controller entry and running one controller per call. Run answers none until Open has
 * succeeded, since the entry point stays null until then. Each Run makes a fresh controller and
 * releases it when done, and reports the run's own error and the controller's last error
 * separately.
 */
#include "support/ReportLibrary.h"

#include "core/Exceptions.h"
#include "core/SysUtils.h"
#include "os/DynLib.h"

#include <vector>

namespace kvx {

// Kind "B" gets seven elements in a different order, with values before the database and no
// layout, mode, kind, texts flag or code page. Other kinds get twelve, so OutputFlags lands at
// index 7 or 12.
rt::Variant ReportLibraryParams(const TReportLibraryCall& c) {
    using rt::Variant;
    const std::string kind = rt::UpperCase(c.ReportKind);
    std::vector<Variant> elements;
    if (kind == "B")
        elements = {Variant(c.JobText), Variant(c.CompanyId), Variant(c.UserId),   c.Values,
                    Variant(c.DbName),  Variant(c.JobKey),    Variant(c.ProductId)};
    else
        elements = {Variant(c.JobText),
                    Variant(c.ExtName),
                    Variant(c.CompanyId),
                    Variant(c.UserId),
                    Variant(c.DbName),
                    c.Values,
                    Variant(c.Mode),
                    Variant(kind),
                    Variant(c.JobKey),
                    Variant(c.ProductId),
                    Variant(c.ConditionTextsBuilt ? 1 : 0),
                    Variant(c.CodePage)};
    if (c.OutputFlags) elements.emplace_back(*c.OutputFlags);
    return rt::VarArrayOf(elements);
}

// The library already held is freed only after the new one loads and exports its entry, so a
// failed Open leaves the old one usable.
bool TReportLibrary::Open(const std::string& path, std::string& error) {
    void* handle = rt::LoadLibrary(path);
    if (!handle) {
        error = "报表服务器程序 " + path + " 无法载入: " + rt::LastLibraryError();
        return false;
    }
    const auto get = rt::GetProcAddressAs<report::GetSvrControllerFn>(handle, "GetSvrController");
    if (!get) {
        rt::FreeLibrary(handle);
        error = "报表服务器程序 " + path + " 没有 GetSvrController";
        return false;
    }
    if (FHandle) rt::FreeLibrary(FHandle);
    FHandle = handle;
    FGet = get;
    return true;
}

TReportLibrary::~TReportLibrary() {
    if (FHandle) rt::FreeLibrary(FHandle);
}

std::optional<bool> TReportLibrary::Run(const rt::Variant& params, std::string& runError,
                                        std::u16string& lastError) const {
    report::TSvrController* controller = FGet ? FGet() : nullptr;
    if (!controller) return std::nullopt;
    // The controller is released in every case, also when the run raises something else than the
    // platform's exceptions (which then goes on to the caller).
    struct Releaser {
        report::TSvrController* C;
        ~Releaser() { C->Release(); }
    } releaser{controller};
    bool ok = false;
    try {
        ok = controller->Run(params);
    } catch (const rt::Exception& e) {
        ok = false;
        runError = e.Message();
    }
    // The last error is read even after a failed or raising run; if reading it throws a
    // std::exception, lastError is left empty.
    try {
        controller->GetLastError(lastError);
    } catch (const std::exception&) {
        lastError.clear();
    }
    return ok;
}

} // namespace kvx
