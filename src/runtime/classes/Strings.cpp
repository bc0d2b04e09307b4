/*
 * Lets any persistent source be assigned to a TStringsObject, and gives string-list properties a
 * type record named "TStrings".
 */
#include "classes/Strings.h"

namespace rt {

KVRT_PUBLISHED_AS(TStringsObject, "TStringList") {}

void TStringsObject::Assign(const TPersistent* source) {
    if (auto* list = dynamic_cast<const TStrings*>(source)) {
        // Assigning a list to itself does nothing.
        if (list != this) TStringList::Assign(*list);
        return;
    }
    if (!source) {
        Clear();
        return;
    }
    TPersistent::Assign(source);
}

const TTypeInfo* TypeInfo_TStrings() {
    static const TTypeInfo info = [] {
        // Copied once from TStringsObject's type info, with only the name changed.
        TTypeInfo t = *TStringsObject::ClassInfo()->TypeInfo();
        t.Name = "TStrings";
        return t;
    }();
    return &info;
}

} // namespace rt
