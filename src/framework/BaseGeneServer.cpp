// The report's server library run on this computer (direct query and report design): found among the
// work-library directories of the server configuration, brought up to date from the server, loaded,
// and handed the job through the controller it exports.
#include "BaseGene.h"

#include "automation/Dispatch.h"
#include "config/MarshalINI.h"
#include "core/SysUtils.h"
#include "support/QVDownLoadNewFileU.h"
#include "support/ReportLibrary.h"
#include "ui/Forms.h"

namespace kvx {

std::string TfrmBaseGene::ServerModuleName(const std::string& ProgramID) {
    // The libraries are named "<id>S.DLL" on the desktop platform; here they are shared objects.
    return ProgramID + "S.so";
}

bool TfrmBaseGene::FindServerModule(const std::string& ProgramID, const rt::TStrings& Dirs,
                                    std::string& Path) {
    const std::string file = ServerModuleName(ProgramID);
    // A failed download or unpack asks the user whether to retry.
    UseDownloadRetryDialog();
    // The host's description of the server's copy; none when the host cannot say.
    const auto describe = [this, &file]() {
        try {
            return rt::VarToStr(rt::OleCall(FHost.App(), "GetFileList",
                                            {rt::VarArrayOf({rt::Variant(rt::LowerCase(file))})}));
        } catch (const std::exception&) {
            return std::string();
        }
    };
    int fetchDir = -1;
    for (int i = 0; i < Dirs.Count(); ++i) {
        const std::string dir = Dirs.Strings(i);
        if (fetchDir < 0 && rt::UpperCase(dir).find("S_PKG") != std::string::npos) fetchDir = i;
        const std::string candidate = dir + file;
        if (!rt::FileExists(candidate)) continue;
        std::string error;
        if (UpdateFileFromServer(describe(), candidate, error, true)) {
            Path = candidate;
            return true;
        }
    }
    if (Dirs.Count() == 0) return false;
    // Not on this computer yet (or no copy could be used): fetch it into the package directory.
    Path = Dirs.Strings(fetchDir < 0 ? 0 : fetchDir) + file;
    std::string error;
    return UpdateFileFromServer(describe(), Path, error, true);
}

rt::Variant TfrmBaseGene::ServerModuleParams(const std::string& JobText, const std::string& ExtName,
                                             const std::string& CompanyID, const std::string& UserID,
                                             const std::string& ReportKind, const std::string& DbName,
                                             const rt::Variant& Params, int Mode,
                                             const std::string& JobKey) const {
    TReportLibraryCall call;
    call.JobText = JobText;
    call.ExtName = ExtName;
    call.CompanyId = CompanyID;
    call.UserId = UserID;
    call.DbName = DbName;
    call.ReportKind = ReportKind;
    call.JobKey = JobKey;
    call.CodePage = GetLangCodePage();
    call.Values = Params;
    call.Mode = Mode;
    call.ProductId = FProductID;
    call.ConditionTextsBuilt = FConditionTextsBuilt;
    call.OutputFlags = FServerModuleOutput;
    return ReportLibraryParams(call);
}

bool TfrmBaseGene::RunServerModule(const std::string& JobText, const std::string& ProgramID,
                                   const std::string& ExtName, const std::string& CompanyID,
                                   const std::string& UserID, const std::string&,
                                   const std::string& ReportKind, const std::string& DbName,
                                   const rt::Variant& Params, int Mode, const std::string& JobKey) {
    if (rt::Application) rt::Application->ProcessMessages();
    bool result = false;
    rt::TStringList dirs;
    {
        const TMarshalIniS config;
        config.GetWorkDLLPaths(dirs);
    }
    std::string path;
    if (FindServerModule(ProgramID, dirs, path)) {
        TReportLibrary library;
        std::string error;
        if (library.Open(path, error)) {
            std::string runError;
            std::u16string lastError;
            const std::optional<bool> ran =
                library.Run(ServerModuleParams(JobText, ExtName, CompanyID, UserID, ReportKind, DbName,
                                               Params, Mode, JobKey),
                            runError, lastError);
            if (ran) {
                result = *ran;
                if (!runError.empty()) AddErrorText(runError);
                AddErrorText(rt::Utf16ToUtf8(lastError));
            }
        }
    }
    if (rt::Application) rt::Application->ProcessMessages();
    return result;
}

} // namespace kvx
