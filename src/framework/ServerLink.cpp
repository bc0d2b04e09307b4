#include "framework/ServerLink.h"

#include "config/MarshalINI.h"
#include "config/ServerConnection.h"
#include "core/SysUtils.h"
#include "data/SocketConnection.h"
#include "framework/BaseGene.h"
#include "i18n/CodeConverter.h"
#include "support/LibStrs.h"

namespace kvx {

bool TServerLink::Prepare(rt::TSocketConnection& Connection) {
    try {
        Connection.Close();
        TMarshalIniC config;
        // A configuration that cannot be used says why; so do earlier failures of this run.
        if (!config.ErrorId.empty()) FForm.AddMessage(config.ErrorId);
        if (!FForm.MessageIDs().empty()) {
            FForm.AddMessage(FForm.MessageIDs());
            return false;
        }
        UseConfiguredServer(Connection, config);
        FConfiguredServers = config.Servers;
        return true;
    } catch (const rt::Exception& e) {
        FForm.AddErrorText(e.Message());
        return false;
    }
}

bool TServerLink::Connect(rt::TSocketConnection& Connection) {
    FFailure.clear();
    try {
        FAppServer = rt::Variant();
        FLocalServer = IsLocalHost(Connection.Address());
        FAppServer = ConnectAppServer(Connection, FConfiguredServers);
        return true;
    } catch (const rt::ESocketKeyRefusedError& e) {
        // Not a network fault: the workstation's key is missing or wrong. The user is told so in the
        // interface's language, before the general "cannot connect"; the server's own words are kept
        // for the administrator.
        const std::string fallback = "应用服务器拒绝了本工作站的密钥";
        TCodeConverter* converter = FForm.QvConverter;
        FForm.GetLangText("TfrmBaseGene", "sServerKeyRefused", FFailure, false,
                          converter ? rt::VarToStr(converter->ToUI(rt::Variant(fallback))) : fallback);
        FForm.AddErrorText(FFailure + " (" + e.Message() + ")");
        if (!FForm.CancelIsActive()) FForm.ShowMessageDialog(FFailure, rt::mtError, {rt::mbOK});
        return false;
    } catch (const rt::Exception& e) {
        FFailure = e.Message();
        FForm.AddErrorText(e.Message());
        return false;
    }
}

void TServerLink::Close(rt::TSocketConnection* Connection) {
    if (Connection && !FLocalServer) {
        try {
            Connection->Close();
        } catch (const rt::Exception&) {
            // The server is going away anyway.
        }
    }
    FAppServer = rt::Variant();
}

void TServerLink::LoadRights(const rt::Variant& Rights) {
    FRightFlag7 = true;
    FRightFlag8 = true;
    FBaseLimited.clear();
    try {
        if (Rights.IsArray() && Rights.DimCount() == 1) {
            const auto element = [&](int i) {
                return i >= Rights.LowBound() && i <= Rights.HighBound() ? Rights[i] : rt::Variant();
            };
            const std::string field4 = GetField(rt::VarToStr(element(1)), ",", 4);
            FRightFlag7 = field4.size() < 7 || field4[6] != 'N';
            FRightFlag8 = field4.size() < 8 || field4[7] != 'N';
            FBaseLimited = PackCounted(rt::VarToStr(element(4)), element(5));
        }
    } catch (const rt::Exception& e) {
        FForm.AddErrorText(e.Message());
    }
}

} // namespace kvx
