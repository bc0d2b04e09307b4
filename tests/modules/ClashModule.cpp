// A module library with two classes published under one name: the registry finds the clash while the
// library loads, and a host must refuse the module.
#include "classes/Component.h"
#include "controller/DLLBaseCtrller.h"

namespace {

class TClashProbeA : public rt::TComponent {
    KVRT_CLASS(TClashProbeA, rt::TComponent)
public:
    using rt::TComponent::TComponent;
};

class TClashProbeB : public rt::TComponent {
    KVRT_CLASS(TClashProbeB, rt::TComponent)
public:
    using rt::TComponent::TComponent;
};

} // namespace

KVRT_PUBLISHED_AS(TClashProbeA, "TClashProbe") {}
KVRT_PUBLISHED_AS(TClashProbeB, "TClashProbe") {}

extern "C" __attribute__((visibility("default"))) kvx::TDLLBaseController* GetController() {
    return nullptr;
}
