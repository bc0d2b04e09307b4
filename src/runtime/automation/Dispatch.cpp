/*
 * Runs late-bound calls by name. TAutoObject keeps a table of members keyed by upper-cased name
 * and answers Invoke from it, falling back between method and getter. OleCall, OleCallV, OleGet
 * and OleSet copy the OleArg values into a Variant vector and call the object's Invoke. They then
 * write the possibly changed entries back to by-reference arguments.
 */
#include "automation/Dispatch.h"
#include "core/SysUtils.h"

#include <algorithm>
#include <cctype>

namespace rt {
namespace {

// Values travel by position: after Invoke, the i-th argument made with OleArg::ByRef gets the i-th
// entry of the vector, which the callee may have changed.
Variant CallWith(const Variant& obj, const std::string& name, DispatchKind kind, std::vector<OleArg> args) {
    DispatchPtr d = obj.AsDispatch();
    if (!d) throw EOleError("Automation object is not assigned (call of \"" + name + "\")");
    std::vector<Variant> values;
    values.reserve(args.size());
    for (const auto& a : args) values.push_back(a.Value());
    Variant result = d->Invoke(name, kind, values);
    // The loop stops at the shorter length because the callee may shrink the vector, as a
    // PropertyPut does by popping its value.
    for (size_t i = 0; i < args.size() && i < values.size(); ++i)
        if (args[i].Ref()) *args[i].Ref() = values[i];
    return result;
}

} // namespace

Variant TAutoObject::Invoke(const std::string& name, DispatchKind kind, std::vector<Variant>& args) {
    // Names are stored and looked up upper-cased, so "Caption" and "CAPTION" reach the same
    // member.
    auto it = FMembers.find(UpperCase(name));
    if (it == FMembers.end())
        throw EOleSysError("Unknown name \"" + name + "\" on " + DispatchClassName(), hr::DISP_E_UNKNOWNNAME);
    Member& m = it->second;
    switch (kind) {
    case DispatchKind::Method:
        // A method call falls back to the getter and a property read falls back to the method, so
        // a read-only property can be called like a method.
        if (m.method) return m.method(args);
        if (m.get) return m.get(args);
        break;
    case DispatchKind::PropertyGet:
        if (m.get) return m.get(args);
        if (m.method) return m.method(args);
        break;
    case DispatchKind::PropertyPut:
        // The setter gets the index arguments and the value apart: args [2, "x"] call set([2],
        // "x"), while an empty vector falls through to DISP_E_MEMBERNOTFOUND.
        if (m.set && !args.empty()) {
            Variant value = args.back();
            args.pop_back();
            m.set(args, value);
            return Variant();
        }
        break;
    }
    throw EOleSysError("Member \"" + name + "\" of " + DispatchClassName() + " does not support this call",
                       hr::DISP_E_MEMBERNOTFOUND);
}

void TAutoObject::AddMethod(const std::string& name, Method m) {
    // Registering a name again replaces only its method and leaves any getter or setter of that
    // name in place.
    FMembers[UpperCase(name)].method = std::move(m);
}

void TAutoObject::AddProperty(const std::string& name, Getter get, Setter set) {
    Member& m = FMembers[UpperCase(name)];
    m.get = std::move(get);
    m.set = std::move(set);
}

void TAutoObject::CheckArgCount(const std::string& name, const std::vector<Variant>& args, size_t min,
                                size_t max) {
    // Both bounds are inclusive.
    if (args.size() < min || args.size() > max)
        throw EOleSysError("Wrong number of arguments for \"" + name + "\": " + std::to_string(args.size()),
                           hr::DISP_E_BADPARAMCOUNT);
}

Variant OleCall(const Variant& obj, const std::string& name, std::initializer_list<OleArg> args) {
    return CallWith(obj, name, DispatchKind::Method, std::vector<OleArg>(args));
}

Variant OleCallV(const Variant& obj, const std::string& name, std::vector<OleArg> args) {
    return CallWith(obj, name, DispatchKind::Method, std::move(args));
}

Variant OleGet(const Variant& obj, const std::string& name, std::initializer_list<OleArg> args) {
    return CallWith(obj, name, DispatchKind::PropertyGet, std::vector<OleArg>(args));
}

void OleSet(const Variant& obj, const std::string& name, const Variant& value) {
    // The value is the only argument, so the setter receives empty index arguments.
    CallWith(obj, name, DispatchKind::PropertyPut, {OleArg(value)});
}

} // namespace rt
