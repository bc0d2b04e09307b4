#pragma once
// TfrmKtvr08: the option form of the production-receipt report. It derives from the generic option
// form for now; the job and report layers will come between the two.
#include "framework/BaseGene.h"

namespace kvx {

class TfrmKtvr08 : public TfrmBaseGene {
    KVRT_CLASS(TfrmKtvr08, TfrmBaseGene)
public:
    explicit TfrmKtvr08(rt::TComponent* AOwner);

    // The report looks values up in the host's look-up window.
    void InitSettings() override;
    // The report's server is the remote module of the report counter (until the job layer names it).
    void ConfigureConnection(rt::TSocketConnection* Connection) override;
};

} // namespace kvx
