#include "ui/Backend.h"

namespace rt {

namespace {

std::unique_ptr<TBackend>& ActiveBackend() {
    static std::unique_ptr<TBackend> backend = CreateDefaultBackend();
    return backend;
}

} // namespace

const char* PeerAspectName(TPeerAspect aspect) {
    switch (aspect) {
    case paAll:
        return "All";
    case paBounds:
        return "Bounds";
    case paText:
        return "Text";
    case paVisible:
        return "Visible";
    case paEnabled:
        return "Enabled";
    case paFont:
        return "Font";
    case paColor:
        return "Color";
    case paHint:
        return "Hint";
    case paItems:
        return "Items";
    case paSelection:
        return "Selection";
    case paChecked:
        return "Checked";
    case paState:
        return "State";
    case paFocus:
        return "Focus";
    case paParent:
        return "Parent";
    }
    return "?";
}

TBackend& Backend() {
    return *ActiveBackend();
}

std::unique_ptr<TBackend> SetBackend(std::unique_ptr<TBackend> backend) {
    if (!backend) backend = CreateDefaultBackend();
    std::swap(backend, ActiveBackend());
    return backend;
}

} // namespace rt
