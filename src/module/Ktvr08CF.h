#pragma once
// TfrmKtvr08: the option form of the production-receipt report. It derives from the job form for now;
// the report layer will come between the two.
#include "framework/BaseOpt.h"

namespace kvx {

class TfrmKtvr08 : public TfrmBaseOpt {
    KVRT_CLASS(TfrmKtvr08, TfrmBaseOpt)
public:
    explicit TfrmKtvr08(rt::TComponent* AOwner);
};

} // namespace kvx
