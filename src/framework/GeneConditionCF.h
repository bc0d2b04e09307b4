#pragma once
// The scheme-save dialog: asks for the name of a condition scheme, and whether a scheme of the same name
// is to be replaced.
#include <string>

namespace kvx {

class TfrmBaseGene;

// Shows the dialog for Owner with the owner's date-field list. True, with the name and the replace flag,
// when the user confirmed a name.
bool AskSchemeToSave(TfrmBaseGene& Owner, const std::string& DateFieldList, std::string& SchemeName,
                     bool& Replace);

} // namespace kvx
