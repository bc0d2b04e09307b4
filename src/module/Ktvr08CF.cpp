#include "Ktvr08CF.h"

#include "data/SocketConnection.h"
#include "rtti/Publish.h"

namespace kvx {

TfrmKtvr08::TfrmKtvr08(rt::TComponent* AOwner) : TfrmBaseGene(AOwner) {}

void TfrmKtvr08::InitSettings() {
    TfrmBaseGene::InitSettings();
    FHostFlags |= kHostFlagF2Window;
}

void TfrmKtvr08::ConfigureConnection(rt::TSocketConnection* Connection) {
    TfrmBaseGene::ConfigureConnection(Connection);
    Connection->SetServerName("ReportCounterS.dmReportCounter");
}

KVRT_PUBLISHED(TfrmKtvr08) {}

} // namespace kvx
