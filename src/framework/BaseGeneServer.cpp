// The report's server library run on this computer (direct query and report design): found among the
// work-library directories of the server configuration, brought up to date from the server, loaded,
// and handed the job through the controller it exports.
#include "BaseGene.h"

#include "contracts/SvrController.h"
#include "automation/Dispatch.h"
#include "config/MarshalINI.h"
#include "core/SysUtils.h"
#include "os/DynLib.h"
#include "support/QVDownLoadNewFileU.h"
#include "ui/Forms.h"

namespace kvx {

namespace {

// The report kind whose library takes the short parameter array.
bool IsKindB(const std::string& ReportKind) {
    return rt::UpperCase(ReportKind) == "B";
}

} // namespace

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
    using rt::Variant;
    std::vector<Variant> elements;
    if (IsKindB(ReportKind))
        elements = {Variant(JobText), Variant(CompanyID), Variant(UserID),    Params,
                    Variant(DbName),  Variant(JobKey),    Variant(FProductID)};
    else
        elements = {Variant(JobText),
                    Variant(ExtName),
                    Variant(CompanyID),
                    Variant(UserID),
                    Variant(DbName),
                    Params,
                    Variant(Mode),
                    Variant(rt::UpperCase(ReportKind)),
                    Variant(JobKey),
                    Variant(FProductID),
                    Variant(FConditionTextsBuilt ? 1 : 0),
                    Variant(GetLangCodePage())};
    if (FServerModuleOutput) elements.emplace_back(*FServerModuleOutput);
    return rt::VarArrayOf(elements);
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
        if (rt::HMODULE library = rt::LoadLibrary(path)) {
            // The controller is released and the library unloaded in every case, also when the run
            // raises something other than the platform's exceptions (which then goes on to the caller).
            struct Loaded {
                rt::HMODULE Library;
                report::TSvrController* Controller = nullptr;
                ~Loaded() {
                    if (Controller) Controller->Release();
                    rt::FreeLibrary(Library);
                }
            } loaded{library};
            const auto get = rt::GetProcAddressAs<report::GetSvrControllerFn>(library, "GetSvrController");
            loaded.Controller = get ? get() : nullptr;
            if (report::TSvrController* controller = loaded.Controller) {
                try {
                    result = controller->Run(ServerModuleParams(JobText, ExtName, CompanyID, UserID,
                                                                ReportKind, DbName, Params, Mode, JobKey));
                } catch (const rt::Exception& e) {
                    result = false;
                    AddErrorText(e.Message());
                }
                std::u16string text;
                try {
                    controller->GetLastError(text);
                } catch (const std::exception&) {
                    text.clear();
                }
                AddErrorText(rt::Utf16ToUtf8(text));
            }
        }
    }
    if (rt::Application) rt::Application->ProcessMessages();
    return result;
}

} // namespace kvx
