#include "GeneConditionCF.h"

namespace kvx {

bool AskSchemeToSave(TfrmBaseGene&, const std::string&, std::string&, bool&) {
    return false;
}

} // namespace kvx
