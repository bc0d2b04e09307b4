// Condition capture and restore, date fields and required fields of the generic option form.
#include "BaseGene.h"

namespace kvx {

void TfrmBaseGene::InitConditionState() {}

void TfrmBaseGene::ResetConditionState() {}

void TfrmBaseGene::SetDateFields(const std::string&) {}

void TfrmBaseGene::SaveControlColors(rt::TWinControl*) {}

void TfrmBaseGene::RestoreControlColors(rt::TWinControl*) {}

void TfrmBaseGene::SetRequiredFields(const std::string&) {}

bool TfrmBaseGene::SaveConditionScheme(const std::string&, const std::string&, bool) {
    return false;
}

bool TfrmBaseGene::RestoreConditions(const std::string&, const std::string&) {
    return false;
}

void TfrmBaseGene::BeforeRestoreValue(rt::TComponent*, const std::string&) {}

void TfrmBaseGene::AfterRestoreValue(rt::TComponent*, const std::string&) {}

} // namespace kvx
