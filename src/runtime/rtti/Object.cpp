/*
 * Keeps run-time class descriptions and a per-module registry that finds classes by name. Each
 * TClassInfo holds its own methods, fields, message handlers and properties, and every look-up
 * walks the parent chain, nearest class first; properties are instead merged once into a lazily
 * built index. Classes register into the scope of the loaded module that holds them. A look-up
 * searches the caller's module before the declared runtime modules, which the base library joins
 * during its static initialization. TObject and TPersistent supply message dispatch, guarded
 * freeing with error reporting, and assignment through AssignTo.
 */
#include "rtti/Object.h"

#include "core/SysUtils.h"
#include "rtti/PropInfo.h"
#include "rtti/Publish.h"

#include <algorithm>
#include <cstdio>

#include <dlfcn.h>

namespace rt {

namespace {

// One module's classes.
struct TClassScope {
    std::map<std::string, TClass, std::less<>> ByName;     // upper-case names
    // A name listed here makes every look-up of it in this scope throw, even though ByName keeps
    // the first class.
    std::map<std::string, std::string, std::less<>> Clash; // upper-case names: the refusal message
};

// Scopes has one entry per module that registered a class. Runtime lists, in declaration order,
// the modules searched after the caller's own. Errors collects load-time refusals per module.
struct ClassRegistry {
    std::map<TModuleId, TClassScope> Scopes;
    std::vector<TModuleId> Runtime;
    std::map<TModuleId, std::vector<std::string>> Errors;
};

// Created on first use, so registrations that run during any module's static initialization find
// it ready.
ClassRegistry& Registry() {
    static ClassRegistry registry;
    return registry;
}

// Its address lies inside this library, which is how BaseLibrary identifies the library.
const char kRuntimeAnchor = 0;

TModuleId BaseLibrary() {
    static const TModuleId module = ModuleOf(&kRuntimeAnchor);
    return module;
}

// The base library is part of the runtime from its first registration on.
[[maybe_unused]] const bool kBaseDeclared = (DeclareRuntimeModule(BaseLibrary()), true);

// While the handler is null, errors raised while freeing go to stderr.
TFreeErrorHandler& FreeErrorHandler() {
    static TFreeErrorHandler handler = nullptr;
    return handler;
}

// Set by TNewPermit for the current thread and consumed by the first Take.
thread_local bool tNewPermit = false;

} // namespace

// A module is the load base that dladdr reports for the object containing address. The result is
// null for a null address or for one outside any loaded object.
TModuleId ModuleOf(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info)) return nullptr;
    return info.dli_fbase;
}

// File name of the module without its directory, or empty when dladdr knows none.
std::string ModuleName(TModuleId module) {
    Dl_info info{};
    if (!module || !dladdr(module, &info) || !info.dli_fname) return std::string();
    std::string name = info.dli_fname;
    size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Null and repeated modules are ignored, so the list order is the order of first declaration and
// also the search order.
void DeclareRuntimeModule(TModuleId module) {
    auto& runtime = Registry().Runtime;
    if (module && std::find(runtime.begin(), runtime.end(), module) == runtime.end())
        runtime.push_back(module);
}

void AddRegistrationError(TModuleId module, std::string message) {
    Registry().Errors[module].push_back(std::move(message));
}

// Returns a copy; an unknown module gives an empty list.
std::vector<std::string> RegistrationErrors(TModuleId module) {
    auto& errors = Registry().Errors;
    auto it = errors.find(module);
    return it == errors.end() ? std::vector<std::string>() : it->second;
}

namespace detail {

// Saves the thread's previous permit and restores it in the destructor, so permits nest.
TNewPermit::TNewPermit(bool component) : FSaved(tNewPermit) {
    tNewPermit = component;
}

TNewPermit::~TNewPermit() {
    tNewPermit = FSaved;
}

// Reads and clears the flag, so one permit answers a single check.
bool TNewPermit::Take() {
    bool permitted = tNewPermit;
    tNewPermit = false;
    return permitted;
}

} // namespace detail

// FTypeInfo describes the class itself as a tkClass type that points back to this object.
TClassInfo::TClassInfo(std::string name, TClass parent, TModuleId module)
    : FName(std::move(name)), FParent(parent), FModule(module) {
    FTypeInfo.Kind = tkClass;
    FTypeInfo.Name = FName;
    FTypeInfo.ClassType = this;
}

TClassInfo::~TClassInfo() = default;

// A class counts as inheriting from itself.
bool TClassInfo::InheritsFrom(TClass other) const {
    for (TClass c = this; c; c = c->FParent)
        if (c == other) return true;
    return false;
}

// Searches the merged index, so inherited properties are found too, without regard to case.
const TPropInfo* TClassInfo::FindProp(std::string_view name) const {
    EnsureIndex();
    auto it = FPropIndex.find(UpperCase(name));
    return it == FPropIndex.end() ? nullptr : it->second;
}

// The nearest class wins, so a descendant's method of the same name hides the ancestor's.
const TMethodEntry* TClassInfo::FindMethod(std::string_view name) const {
    std::string key = UpperCase(name);
    for (TClass c = this; c; c = c->FParent) {
        auto it = c->FMethods.find(key);
        if (it != c->FMethods.end()) return &it->second;
    }
    return nullptr;
}

// Matches by code address across each class's whole method table, nearest class first.
const TMethodEntry* TClassInfo::FindMethodByCode(const void* code) const {
    if (!code) return nullptr;
    for (TClass c = this; c; c = c->FParent)
        for (const auto& [key, m] : c->FMethods)
            if (m.Code == code) return &m;
    return nullptr;
}

const TFieldEntry* TClassInfo::FindField(std::string_view name) const {
    std::string key = UpperCase(name);
    for (TClass c = this; c; c = c->FParent) {
        auto it = c->FFields.find(key);
        if (it != c->FFields.end()) return &it->second;
    }
    return nullptr;
}

// Ancestors' fields come first, and each class's own fields follow in the map's upper-cased name
// order.
std::vector<const TFieldEntry*> TClassInfo::Fields() const {
    std::vector<const TFieldEntry*> out;
    if (FParent) out = FParent->Fields();
    for (const auto& [key, field] : FFields) out.push_back(&field);
    return out;
}

TMessageHandler TClassInfo::FindMessageHandler(uint32_t msg) const {
    for (TClass c = this; c; c = c->FParent) {
        auto it = c->FMessages.find(msg);
        if (it != c->FMessages.end()) return it->second;
    }
    return nullptr;
}

// Takes ownership. A property enters FindProp and Props only if it is added before their first
// call, since the index is built once.
void TClassInfo::AddProp(std::unique_ptr<TPropInfo> prop) {
    prop->Owner = this;
    FOwnProps.push_back(std::move(prop));
}

// A second method or field with the same name, in any case, replaces the first.
void TClassInfo::AddMethod(TMethodEntry method) {
    std::string key = UpperCase(method.Name);
    FMethods[key] = std::move(method);
}

void TClassInfo::AddField(TFieldEntry field) {
    std::string key = UpperCase(field.Name);
    FFields[key] = std::move(field);
}

void TClassInfo::AddMessageHandler(uint32_t msg, TMessageHandler handler) {
    FMessages[msg] = handler;
}

const std::vector<const TPropInfo*>& TClassInfo::Props() const {
    EnsureIndex();
    return FAllProps;
}

// Builds on the parent's finished list and index, then adds this class's own properties. A
// redeclared name keeps the ancestor's position: a parent with A and B and a child that redeclares
// B and adds C give A, the child's B, then C.
void TClassInfo::EnsureIndex() const {
    if (FIndexed) return;
    FIndexed = true;
    if (FParent) {
        FParent->EnsureIndex();
        FAllProps = FParent->FAllProps;
        FPropIndex = FParent->FPropIndex;
    }
    for (const auto& prop : FOwnProps) {
        std::string key = UpperCase(prop->Name);
        auto it = FPropIndex.find(key);
        if (it != FPropIndex.end()) {
            // A redeclared property replaces the ancestor's in place.
            std::replace(FAllProps.begin(), FAllProps.end(), it->second,
                         static_cast<const TPropInfo*>(prop.get()));
            it->second = prop.get();
        } else {
            FPropIndex.emplace(std::move(key), prop.get());
            FAllProps.push_back(prop.get());
        }
    }
}

// --- TObject ---

TObject::~TObject() = default;

// Created once on the first call and never freed; it belongs to this library's module.
TClass TObject::ClassInfo() {
    static const TClass info = new TClassInfo("TObject", nullptr, BaseLibrary());
    return info;
}

void TObject::DeclarePublished(TPublisher<TObject>&) {}

void* TObject::MethodAddress(std::string_view name) const {
    const TMethodEntry* m = ClassType()->FindMethod(name);
    return m ? m->Code : nullptr;
}

std::string TObject::MethodName(const void* code) const {
    const TMethodEntry* m = ClassType()->FindMethodByCode(code);
    return m ? m->Name : std::string();
}

// The nearest class's handler for the message number runs; if there is none, DefaultHandler runs.
void TObject::Dispatch(TMessage& message) {
    if (TMessageHandler handler = ClassType()->FindMessageHandler(message.Msg))
        handler(this, message);
    else
        DefaultHandler(message);
}

void TObject::DefaultHandler(TMessage&) {}

// Starts the search at cls's parent, so a handler in cls can pass the message on to its ancestors;
// a null cls goes straight to DefaultHandler.
void TObject::DispatchInherited(TClass cls, TMessage& message) {
    TClass parent = cls ? cls->Parent() : nullptr;
    if (TMessageHandler handler = parent ? parent->FindMessageHandler(message.Msg) : nullptr)
        handler(this, message);
    else
        DefaultHandler(message);
}

// FFreeStarted makes a second Free during BeforeDestruction return at once. An exception from
// BeforeDestruction is reported and the object is deleted all the same, so the object must have
// been created with new.
void TObject::Free() {
    if (FFreeStarted) return;
    FFreeStarted = true;
    try {
        BeforeDestruction();
    } catch (...) {
        ReportFreeError();
    }
    delete this;
}

void SetFreeErrorHandler(TFreeErrorHandler handler) {
    FreeErrorHandler() = handler;
}

// Rethrows the exception being handled, so it may only be called from inside a catch block. An
// Exception goes to the handler as it is; any other std::exception is wrapped by its text.
void ReportFreeError() noexcept {
    try {
        try {
            throw;
        } catch (Exception& e) {
            if (FreeErrorHandler())
                FreeErrorHandler()(e);
            else
                std::fprintf(stderr, "%s\n", e.Message().c_str());
        } catch (const std::exception& e) {
            Exception wrapped(e.what());
            if (FreeErrorHandler())
                FreeErrorHandler()(wrapped);
            else
                std::fprintf(stderr, "%s\n", e.what());
        }
    } catch (...) {
        // The handler itself failed, or the exception is of no known kind: nothing more can be told.
    }
}

// --- TPersistent ---

KVRT_PUBLISHED(TPersistent) {}

// Hands the work to the source's AssignTo, so the source's class decides whether it can copy into
// this one; a null source throws.
void TPersistent::Assign(const TPersistent* source) {
    if (source) {
        source->AssignTo(this);
        return;
    }
    throw EConvertError("Cannot assign a nil to a " + ClassName());
}

// False means the property was not handled here.
bool TPersistent::ReadBinaryProperty(std::string_view, const std::vector<uint8_t>&) {
    return false;
}

// Reached when no class along the way handles the pair, so it always throws EConvertError.
void TPersistent::AssignTo(TPersistent* dest) const {
    std::string destName = dest ? dest->ClassName() : std::string("nil");
    throw EConvertError("Cannot assign a " + ClassName() + " to a " + destName);
}

// --- registry ---

namespace {

// Names the module file when dladdr knows it.
std::string ClashMessage(TClass cls, TModuleId module) {
    std::string where = ModuleName(module);
    return "Class " + cls->Name() + " is registered twice" + (where.empty() ? "" : " in " + where);
}

// Registers cls in its module's scope: false (and the refusal message) for another class of that name.
// atLoad: the clash is kept in the scope, to be raised by look-ups of the name (a refusal by hand leaves
// the first class in place and usable).
bool RegisterInScope(TClass cls, std::string* clash, bool atLoad) {
    // Registering the same class again succeeds. On a clash the first class stays in ByName, and
    // only the first clash message for a name is kept.
    TClassScope& scope = Registry().Scopes[cls->Module()];
    std::string key = UpperCase(cls->Name());
    auto [it, added] = scope.ByName.try_emplace(key, cls);
    if (added || it->second == cls) return true;
    *clash = ClashMessage(cls, cls->Module());
    if (atLoad) scope.Clash.try_emplace(key, *clash);
    return false;
}

// Searches the caller's module first, then each runtime module in declaration order. A clash
// recorded for the name throws EClassRegistrationError from the first scope where it is met.
TClass LookUp(TModuleId module, const std::string& key) {
    auto& registry = Registry();
    auto inScope = [&](TModuleId m) -> TClass {
        auto scope = registry.Scopes.find(m);
        if (scope == registry.Scopes.end()) return nullptr;
        auto clash = scope->second.Clash.find(key);
        if (clash != scope->second.Clash.end()) throw EClassRegistrationError(clash->second);
        auto it = scope->second.ByName.find(key);
        return it == scope->second.ByName.end() ? nullptr : it->second;
    };
    if (TClass cls = inScope(module)) return cls;
    for (TModuleId m : registry.Runtime)
        if (m != module)
            if (TClass cls = inScope(m)) return cls;
    return nullptr;
}

} // namespace

void RegisterClass(TClass cls) {
    // A null class is ignored.
    if (!cls) return;
    std::string clash;
    if (!RegisterInScope(cls, &clash, false)) throw EClassRegistrationError(clash);
}

// Never throws and always returns true; a clash is kept for RegistrationErrors and for later
// look-ups of that name.
bool RegisterClassAtLoad(TClass cls) {
    std::string clash;
    if (!RegisterInScope(cls, &clash, true)) AddRegistrationError(cls->Module(), clash);
    return true;
}

// Null when no searched scope has the name.
TClass GetClassIn(TModuleId module, std::string_view name) {
    return LookUp(module, UpperCase(name));
}

TClass FindClassIn(TModuleId module, std::string_view name) {
    TClass cls = GetClassIn(module, name);
    if (!cls) throw EClassNotFound("Class " + std::string(name) + " not found");
    return cls;
}

// These search the caller's module: the return address tells which one (they are never inlined into a
// caller of another module, being defined here).
__attribute__((noinline)) TClass GetClass(std::string_view name) {
    // __builtin_return_address(0) is an address in the caller's code, so ModuleOf gives the
    // caller's module.
    return GetClassIn(ModuleOf(__builtin_return_address(0)), name);
}

__attribute__((noinline)) TClass FindClass(std::string_view name) {
    return FindClassIn(ModuleOf(__builtin_return_address(0)), name);
}

__attribute__((noinline)) TComponent* CreateComponentByClassName(std::string_view name, TComponent* owner) {
    TClass cls = FindClassIn(ModuleOf(__builtin_return_address(0)), name);
    // A class without a Factory cannot be built by name; the owner is passed to the factory as
    // given.
    if (!cls->Factory()) throw EComponentError("Class " + cls->Name() + " cannot be created by name");
    return cls->Factory()(owner);
}

} // namespace rt
