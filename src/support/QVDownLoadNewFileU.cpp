#include "support/QVDownLoadNewFileU.h"

namespace kvx {

// No download library yet: the local file is used as it is.
bool UpdateFileFromServer(const std::string&, const std::string&, std::string& ErrorText, bool) {
    ErrorText.clear();
    return true;
}

} // namespace kvx
