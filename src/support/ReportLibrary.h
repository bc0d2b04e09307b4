#pragma once
// The report's server-side library (<program id>S.so, exporting GetSvrController) and the parameter
// array it is run with. The client's direct query and report design and the application server's
// workers both load it through TReportLibrary and build its array with ReportLibraryParams, so the two
// cannot drift apart.
//
// The array, indexed from 0: for report kinds other than "B" (compared in upper case) twelve elements
// [job text, layout, company, user, database, condition values, mode, kind in upper case, job key,
// product id, condition texts built (0/1), user-interface code page]; for kind "B" seven [job text,
// company, user, condition values, database, job key, product id]. The output options, when given,
// follow as one more element.
#include "contracts/SvrController.h"
#include "core/Variant.h"

#include <optional>
#include <string>

namespace kvx {

struct TReportLibraryCall {
    std::string JobText, ExtName, CompanyId, UserId, DbName, ReportKind, JobKey, CodePage;
    rt::Variant Values; // the condition values
    int Mode = 1;
    int ProductId = 0;
    bool ConditionTextsBuilt = false;
    std::optional<int> OutputFlags;
};

rt::Variant ReportLibraryParams(const TReportLibraryCall& call);

// A loaded report library; the handle is released with the object.
class TReportLibrary {
public:
    // Loads the file; false (with the reason in error) when it does not load or lacks GetSvrController.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return FGet != nullptr; }

    // Runs the array through a new controller, reads its last error into lastError and releases it; true
    // when the report was produced. An rt::Exception of the run is recorded in runError and answers
    // false; other exceptions go on to the caller once the controller is released. None when the
    // library made no controller (nothing recorded).
    std::optional<bool> Run(const rt::Variant& params, std::string& runError,
                            std::u16string& lastError) const;

    TReportLibrary() = default;
    ~TReportLibrary();
    TReportLibrary(const TReportLibrary&) = delete;
    TReportLibrary& operator=(const TReportLibrary&) = delete;

private:
    void* FHandle = nullptr;
    report::GetSvrControllerFn FGet = nullptr;
};

} // namespace kvx
