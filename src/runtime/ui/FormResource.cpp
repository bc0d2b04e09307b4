/*
 * Registers form resource text per module, keyed by the upper-cased class name, and reads it into
 * components. A registration is filed under the calling module, found from the return address, or
 * under a given module; parsing is deferred until first use and then cached.
 * InitInheritedComponent gathers the resources along the root's class chain, base first, and feeds
 * each one to a TResourceReader. The reader finds or creates components and sets their properties
 * through RTTI, queueing references to components as fixups. Finish resolves the fixups, then
 * calls EndReading and Loaded. Overlays only set properties on components that already exist.
 */
#include "ui/FormResource.h"

#include "classes/Classes.h"
#include "classes/Collections.h"
#include "core/SysUtils.h"
#include "rtti/Idents.h"
#include "rtti/PropInfo.h"
#include "ui/Forms.h"

#include <map>
#include <memory>
#include <vector>

namespace rt {

namespace {

struct TResourceEntry {
    std::string ClassName;
    std::string Text;
    std::string FileName;
    // Stays null until ParsedResource parses Text; every later use shares the same tree.
    std::shared_ptr<const TResObject> Parsed; // parsed on first use
};

// One module's resources, by upper-case class name; a clash found while the module loaded is kept in
// place of the resource and raised when the class is created.
struct TResourceScope {
    std::map<std::string, TResourceEntry, std::less<>> ByClass;
    // Maps a class key to the message that FindResource raises for it.
    std::map<std::string, std::string, std::less<>> Clash;
};

std::map<TModuleId, TResourceScope>& Resources() {
    // Created on first use; holds one scope per module that has registered anything.
    static std::map<TModuleId, TResourceScope> resources;
    return resources;
}

std::string ResourceClashMessage(std::string_view className, TModuleId module) {
    std::string where = ModuleName(module);
    // The module part is left out when ModuleName returns an empty name.
    return "The form resource of " + std::string(className) + " is registered twice" +
           (where.empty() ? "" : " in " + where);
}

// Registers in module's scope; false (and the message) when the scope has one for the class already.
bool AddResource(TModuleId module, std::string_view className, std::string_view text,
                 std::string_view fileName, std::string* clash, bool atLoad) {
    TResourceScope& scope = Resources()[module];
    TResourceEntry entry{std::string(className), std::string(text), std::string(fileName), nullptr};
    // try_emplace leaves an existing entry untouched, so the first registration stays in ByClass.
    auto [it, added] = scope.ByClass.try_emplace(UpperCase(className), std::move(entry));
    if (added) return true;
    *clash = ResourceClashMessage(className, module);
    // Only load-time clashes are remembered; at runtime the caller throws at once instead.
    if (atLoad) scope.Clash.try_emplace(UpperCase(className), *clash);
    return false;
}

// The resource of cls: registered in the module that defines the class, else in a runtime library's.
TResourceEntry* FindResource(TModuleId module, std::string_view className) {
    auto& resources = Resources();
    auto scope = resources.find(module);
    if (scope == resources.end()) return nullptr;
    std::string key = UpperCase(className);
    auto clash = scope->second.Clash.find(key);
    // A recorded clash makes every lookup of that class throw, even though ByClass still holds the
    // first resource.
    if (clash != scope->second.Clash.end()) throw EClassRegistrationError(clash->second);
    auto it = scope->second.ByClass.find(key);
    return it == scope->second.ByClass.end() ? nullptr : &it->second;
}

std::shared_ptr<const TResObject> ParsedResource(TResourceEntry& entry) {
    // If ParseFormResource throws, Parsed stays null, so the next use parses again.
    if (!entry.Parsed)
        entry.Parsed = std::make_shared<const TResObject>(ParseFormResource(entry.Text, entry.FileName));
    return entry.Parsed;
}

// One reading of a root component from one or more resources.
class TResourceReader {
public:
    explicit TResourceReader(TComponent* root) : FRoot(root) {}

    // module: where the class names of the resource are looked up first (the module of the class whose
    // resource it is), then the root class's module, then the runtime.
    void ReadRoot(const TResObject& tree, const std::string& fileName, std::string_view expectedClass,
                  TModuleId module) {
        FFile = fileName;
        FModule = module;
        // An empty expectedClass skips the name check; ReadComponentResource passes an empty one.
        if (!expectedClass.empty() && !SameText(tree.ClassName, expectedClass))
            Fail(tree.Line, "",
                 "The resource describes " + tree.ClassName + ", not " + std::string(expectedClass));
        // The root's class must be the resource's class or derive from it.
        if (!FRoot->ClassType()->InheritsFrom(FindClassChecked(tree.ClassName, tree.Line)))
            Fail(tree.Line, "", tree.ClassName + " is not a class of " + FRoot->ClassName());
        if (!tree.Name.empty()) SetRootName(tree.Name, tree.Line);
        ApplyProperties(FRoot, RootLabel(), tree.Properties);
        for (const TResObject& child : tree.Children) ReadChild(FRoot, child);
    }

    void Finish() {
        ResolveFixups();
        // EndReading runs for every component before any Loaded, so no Loaded handler sees a
        // component still being read.
        for (TComponent* c : FCreated) c->EndReading();
        FRoot->EndReading();
        // Loaded runs for every component read, in reading order, and for the root last.
        for (TComponent* c : FCreated) c->Loaded();
        FRoot->Loaded();
    }

    // After the whole class chain is read, every published field must hold its component: code that
    // uses the form relies on them, so a resource that lacks one fails here instead of later.
    void CheckFields(int line) {
        // Runs after every resource in the chain has been read. A field still null fails at the
        // line of the last tree read.
        for (const TFieldEntry* field : FRoot->ClassType()->Fields())
            if (!field->Get(FRoot))
                Fail(line, "",
                     "Field " + field->Name + " of " + FRoot->ClassName() +
                         " has no component in the resource");
    }

    void Abandon() {
        // Only the loading state is cleared; components already created are left in place.
        for (TComponent* c : FCreated) c->SetLoadingState(false);
        FRoot->SetLoadingState(false);
    }

private:
    // File is stored per fixup because FFile changes as each resource in the chain is read;
    // ResolveFixups restores it so errors name the right file.
    struct TFixup {
        TObject* Instance;
        const TPropInfo* Prop;
        std::string Name;
        std::string File;
        int Line;
        std::string Property;
    };

    std::string RootLabel() const { return FRoot->Name().empty() ? FRoot->ClassName() : FRoot->Name(); }

    [[noreturn]] void Fail(int line, const std::string& property, const std::string& message) const {
        throw EFormResourceError(FFile, line, property, message);
    }

    // Platform exceptions thrown by f become EFormResourceError carrying this line and property.
    // An EFormResourceError passes through unchanged, so the innermost location is kept.
    template <class F> void Guard(int line, const std::string& property, F&& f) const {
        try {
            f();
        } catch (const EFormResourceError&) {
            throw;
        } catch (const Exception& e) {
            Fail(line, property, e.Message());
        }
    }

    [[noreturn]] void Invalid(const TResValue& v, const TTypeInfo* type, int line,
                              const std::string& fullName) const {
        Fail(line, fullName, "Invalid property value " + DescribeValue(v) + " for type " + type->Name);
    }

    TClass FindClassChecked(const std::string& name, int line) const {
        TClass cls = nullptr;
        try {
            // Lookup order is the resource's module first, then the root class's module. A failing
            // lookup becomes a resource error at this line.
            cls = GetClassIn(FModule, name);
            TModuleId rootModule = FRoot->ClassType()->Module();
            if (!cls && rootModule != FModule) cls = GetClassIn(rootModule, name);
        } catch (const Exception& e) {
            Fail(line, "", e.Message());
        }
        if (!cls) Fail(line, "", "Class " + name + " not found");
        return cls;
    }

    void SetRootName(const std::string& name, int line) {
        Guard(line, RootLabel() + ".Name", [&] {
            std::string unique = name;
            TComponent* owner = FRoot->Owner();
            // Appends _1, _2 and so on until no other component of the owner has the name. For
            // example, Form1 already taken gives Form1_1. Without an owner, the name is used as
            // is.
            for (int i = 1; owner && owner->FindComponent(unique) && owner->FindComponent(unique) != FRoot;
                 ++i)
                unique = name + "_" + std::to_string(i);
            FRoot->SetName(unique);
        });
    }

public:
    // An overlay sets properties of components the root already has: it creates nothing, renames
    // nothing, and no component is loaded a second time.
    void OverlayRoot(const TResObject& tree, const std::string& fileName) {
        FFile = fileName;
        FModule = FRoot->ClassType()->Module();
        // Classes are compared by name along the parent chain, not by class identity.
        if (!IsA(FRoot, tree.ClassName))
            Fail(tree.Line, "", tree.ClassName + " is not a class of " + FRoot->ClassName());
        ApplyProperties(FRoot, RootLabel(), tree.Properties);
        for (const TResObject& child : tree.Children) OverlayChild(child);
    }

    void OverlayChild(const TResObject& node) {
        // Any named component of the root matches, however deep it is nested. A node without a
        // name always fails.
        TComponent* comp = node.Name.empty() ? nullptr : FRoot->FindComponent(node.Name);
        if (!comp)
            Fail(node.Line, "",
                 "Component '" + (node.Name.empty() ? node.ClassName : node.Name) + "' not found");
        if (!IsA(comp, node.ClassName))
            Fail(node.Line, "",
                 "'" + node.Name + "' is a " + comp->ClassName() + ", not a " + node.ClassName);
        ApplyProperties(comp, node.Name, node.Properties);
        for (const TResObject& child : node.Children) OverlayChild(child);
    }

    // By name along the object's class chain: an overlay names classes the form already has, whichever
    // module registered them.
    static bool IsA(const TObject* obj, const std::string& className) {
        for (TClass c = obj->ClassType(); c; c = c->Parent())
            if (SameText(c->Name(), className)) return true;
        return false;
    }

    void ResolveFixups() {
        for (const TFixup& f : FFixups) {
            FFile = f.File;
            TObject* target = nullptr;
            // nil is not looked up: the property is set to null.
            if (!SameText(f.Name, "nil")) {
                target = FindReference(f.Name);
                if (!target) Fail(f.Line, f.Property, "Component '" + f.Name + "' not found");
            }
            Guard(f.Line, f.Property, [&] { SetObjectProp(f.Instance, f.Prop, target); });
        }
        // The list is cleared, so a second call sets nothing again.
        FFixups.clear();
    }

private:
    void ReadChild(TComponent* parent, const TResObject& node) {
        TComponent* comp = nullptr;
        std::string label = node.Name.empty() ? node.ClassName : node.Name;
        // An existing component is reused for an inherited node, and for an inline node whose name
        // the root already has; every other node creates a new component.
        if (node.Kind == TResObject::rkInherited ||
            (node.Kind == TResObject::rkInline && !node.Name.empty() && FRoot->FindComponent(node.Name))) {
            comp = node.Name.empty() ? nullptr : FRoot->FindComponent(node.Name);
            if (!comp) Fail(node.Line, "", "Ancestor for '" + label + "' not found");
            TClass cls = FindClassChecked(node.ClassName, node.Line);
            if (!comp->ClassType()->InheritsFrom(cls))
                Fail(node.Line, "",
                     "'" + label + "' is a " + comp->ClassName() + ", not a " + node.ClassName);
        } else {
            TClass cls = FindClassChecked(node.ClassName, node.Line);
            // A class with no factory cannot be instantiated here.
            if (!cls->Factory())
                Fail(node.Line, "", "Class " + cls->Name() + " cannot be created from a resource");
            if (!node.Name.empty()) {
                if (!IsValidIdent(node.Name))
                    Fail(node.Line, "", "'" + node.Name + "' is not a valid component name");
                if (FRoot->FindComponent(node.Name))
                    Fail(node.Line, "", "A component named " + node.Name + " already exists");
            }
            // A published field with the node's name must accept the node's class, since the new
            // component is stored in it.
            const TFieldEntry* field = node.Name.empty() ? nullptr : FRoot->ClassType()->FindField(node.Name);
            if (field && !cls->InheritsFrom(field->FieldClass))
                Fail(node.Line, "",
                     "Field " + node.Name + " is a " + field->FieldClass->Name() + ", not a " + cls->Name());
            Guard(node.Line, label, [&] {
                // The component is marked as loading and added to FCreated before it is named or
                // parented, so Abandon and Finish still reach it if SetName throws.
                comp = cls->Factory()(FRoot);
                comp->SetLoadingState(true);
                FCreated.push_back(comp);
                comp->SetName(node.Name);
                if (parent) comp->SetParentComponent(parent);
            });
            if (field) field->Set(FRoot, comp);
        }
        // Properties are set before the children are read, and children get comp as parent, so
        // FCreated ends up in depth-first reading order.
        ApplyProperties(comp, label, node.Properties);
        for (const TResObject& child : node.Children) ReadChild(comp, child);
    }

    void ApplyProperties(TObject* obj, const std::string& label, const std::vector<TResProperty>& props) {
        for (const TResProperty& p : props) ApplyProperty(obj, label, p);
    }

    void ApplyProperty(TObject* obj, const std::string& label, const TResProperty& p) {
        // fullName labels errors, as in Button1.Font.Size.
        std::string fullName = label + "." + p.Name;
        // Walk the dotted path through class-typed properties.
        TObject* current = obj;
        std::string_view rest = p.Name;
        while (true) {
            size_t dot = rest.find('.');
            std::string segment(rest.substr(0, dot));
            bool last = dot == std::string_view::npos;
            // A final segment Strings on a string list assigns the list itself, as in
            // Items.Strings.
            if (last && SameText(segment, "Strings") && dynamic_cast<TStrings*>(current)) {
                AssignStrings(dynamic_cast<TStrings*>(current), p, fullName);
                return;
            }
            const TPropInfo* prop = GetPropInfo(current, segment);
            // Binary data for a name with no published property goes to the object's own binary
            // reader.
            if (!prop && last && p.Value.Kind == TResValue::vkBinary) {
                ReadBinary(current, segment, p, fullName);
                return;
            }
            if (!prop) Fail(p.Line, fullName, "Property " + segment + " does not exist");
            if (last) {
                SetValue(current, prop, p.Value, p.Line, fullName);
                return;
            }
            if (prop->Kind() != tkClass) Fail(p.Line, fullName, "Property " + segment + " is not an object");
            TObject* next = GetObjectProp(current, prop);
            if (!next) Fail(p.Line, fullName, "Property " + segment + " holds no object");
            current = next;
            // For example, Font.Size moves current to the Font object, and rest becomes Size.
            rest.remove_prefix(dot + 1);
        }
    }

    // Binary data of a property the object stores itself (TPersistent::ReadBinaryProperty).
    void ReadBinary(TObject* obj, const std::string& name, const TResProperty& p,
                    const std::string& fullName) {
        auto* persistent = dynamic_cast<TPersistent*>(obj);
        const std::string& hex = p.Value.Str;
        // Each byte takes two digits, high digit first. OR-ing with 0x20 lowercases letters, so
        // 'F' and 'f' both give 15, and the pair 0a gives 10.
        if (hex.size() % 2 != 0) Fail(p.Line, fullName, "Binary data has an odd number of digits");
        std::vector<uint8_t> bytes;
        bytes.reserve(hex.size() / 2);
        auto digit = [](char c) {
            return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; // the parser admits hex digits only
        };
        for (size_t i = 0; i < hex.size(); i += 2)
            bytes.push_back(static_cast<uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
        bool known = false;
        // known stays false when the object is not a TPersistent or it does not accept the name.
        Guard(p.Line, fullName, [&] { known = persistent && persistent->ReadBinaryProperty(name, bytes); });
        if (!known) Fail(p.Line, fullName, "Property " + name + " does not exist");
    }

    void AssignStrings(TStrings* strings, const TResProperty& p, const std::string& fullName) {
        if (p.Value.Kind != TResValue::vkList)
            Fail(p.Line, fullName, "A list ( ... ) expected, not " + DescribeValue(p.Value));
        Guard(p.Line, fullName, [&] {
            UpdateScope update(*strings);
            strings->Clear();
            for (const TResValue& item : p.Value.List) {
                if (item.Kind != TResValue::vkString)
                    Fail(item.Line, fullName, "A string expected in the list, not " + DescribeValue(item));
                strings->Add(item.Str);
            }
        });
    }

    void SetValue(TObject* obj, const TPropInfo* prop, const TResValue& v, int line,
                  const std::string& fullName) {
        const TTypeInfo* type = prop->PropType;
        // Binary values are only accepted on the unknown-property path in ApplyProperty.
        if (v.Kind == TResValue::vkBinary)
            Fail(line, fullName, "Binary data is not a value for property " + prop->Name);
        switch (prop->Kind()) {
        case tkInteger:
        case tkInt64:
            if (v.Kind == TResValue::vkInteger) {
                // For example, $FFFFFFFF exceeds the maximum of a type whose minimum is INT32_MIN,
                // so it is reinterpreted as the 32-bit value -1.
                int64_t value = v.Int;
                // Hexadecimal colours such as $FF00000F are 32-bit values.
                if (type->Kind == tkInteger && value > type->MaxValue && value <= 0xFFFFFFFFLL &&
                    type->MinValue == INT32_MIN)
                    value = static_cast<int32_t>(static_cast<uint32_t>(value));
                // Only tkInteger is range-checked against the type; tkInt64 values are passed on
                // as parsed.
                if (type->Kind == tkInteger && (value < type->MinValue || value > type->MaxValue))
                    Invalid(v, type, line, fullName);
                Guard(line, fullName, [&] { SetOrdProp(obj, prop, value); });
                return;
            }
            if (v.Kind == TResValue::vkIdent && type->Idents) {
                if (auto value = IdentToInt(v.Str, type->Idents)) {
                    Guard(line, fullName, [&] { SetOrdProp(obj, prop, *value); });
                    return;
                }
            }
            // Invalid never returns, so no case falls through into the next.
            Invalid(v, type, line, fullName);
        case tkChar:
        case tkWChar:
            if (v.Kind == TResValue::vkInteger) {
                Guard(line, fullName, [&] { SetOrdProp(obj, prop, v.Int); });
                return;
            }
            if (v.Kind == TResValue::vkString) {
                Guard(line, fullName,
                      [&] { SetPropText(obj, prop, v.Str.empty() ? std::string("#0") : v.Str); });
                return;
            }
            Invalid(v, type, line, fullName);
        case tkEnumeration:
            if (v.Kind == TResValue::vkIdent) {
                int64_t value = GetEnumValue(type, v.Str);
                // A negative result means the identifier names no value of the enumeration.
                if (value < 0) Invalid(v, type, line, fullName);
                Guard(line, fullName, [&] { SetOrdProp(obj, prop, value); });
                return;
            }
            Invalid(v, type, line, fullName);
        case tkSet:
            if (v.Kind == TResValue::vkSet) {
                uint64_t bits = 0;
                for (const std::string& name : v.Names) {
                    int64_t e = GetEnumValue(type->CompType, name);
                    // Element ordinals must fit the 64-bit mask; for example, elements 0 and 3
                    // give bits 9.
                    if (e < 0 || e >= 64)
                        Fail(line, fullName, "Invalid set element " + name + " for type " + type->Name);
                    bits |= uint64_t{1} << e;
                }
                Guard(line, fullName, [&] { SetOrdProp(obj, prop, static_cast<int64_t>(bits)); });
                return;
            }
            Invalid(v, type, line, fullName);
        case tkFloat:
            if (v.Kind == TResValue::vkFloat || v.Kind == TResValue::vkInteger) {
                // Integer values are also accepted for floating-point properties.
                double value = v.Kind == TResValue::vkFloat ? v.Float : static_cast<double>(v.Int);
                Guard(line, fullName, [&] { SetFloatProp(obj, prop, value); });
                return;
            }
            Invalid(v, type, line, fullName);
        case tkLString:
        case tkWString:
            if (v.Kind == TResValue::vkString) {
                Guard(line, fullName, [&] { SetStrProp(obj, prop, v.Str); });
                return;
            }
            Invalid(v, type, line, fullName);
        case tkClass:
            SetClassValue(obj, prop, v, line, fullName);
            return;
        case tkMethod:
            SetMethodValue(obj, prop, v, line, fullName);
            return;
        case tkUnknown:
            break;
        }
        Invalid(v, type, line, fullName);
    }

    void SetClassValue(TObject* obj, const TPropInfo* prop, const TResValue& v, int line,
                       const std::string& fullName) {
        // Identifiers are queued as fixups because the named component may appear later in the
        // resource or in another form. Write access is checked now so the error gets this line.
        if (v.Kind == TResValue::vkIdent) {
            if (!prop->SetObj) Fail(line, fullName, "Property " + prop->Name + " is read-only");
            FFixups.push_back(TFixup{obj, prop, v.Str, FFile, line, fullName});
            return;
        }
        TObject* held = GetObjectProp(obj, prop);
        if (v.Kind == TResValue::vkList) {
            auto* strings = dynamic_cast<TStrings*>(held);
            if (!strings) Fail(line, fullName, "Property " + prop->Name + " is not a string list");
            // A list value replaces the contents of the string list the property already holds.
            AssignStrings(strings, TResProperty{prop->Name, v, line}, fullName);
            return;
        }
        if (v.Kind == TResValue::vkCollection) {
            auto* collection = dynamic_cast<TCollection*>(held);
            if (!collection) Fail(line, fullName, "Property " + prop->Name + " is not a collection");
            Guard(line, fullName, [&] {
                // The held collection is cleared, then one item is added per entry, each labelled
                // by index, as in Columns[0].
                UpdateScope update(*collection);
                collection->Clear();
                for (const TResItem& item : v.Items) {
                    TCollectionItem* ci = collection->Add();
                    std::string itemLabel = fullName + "[" + std::to_string(ci->Index()) + "]";
                    for (const TResProperty& p : item.Properties) ApplyProperty(ci, itemLabel, p);
                }
            });
            return;
        }
        Fail(line, fullName,
             "Invalid property value " + DescribeValue(v) + " for type " + prop->PropType->Name);
    }

    void SetMethodValue(TObject* obj, const TPropInfo* prop, const TResValue& v, int line,
                        const std::string& fullName) {
        if (v.Kind != TResValue::vkIdent)
            Fail(line, fullName, "A method name expected, not " + DescribeValue(v));
        // nil sets an empty TMethod and skips the method lookup.
        if (SameText(v.Str, "nil")) {
            Guard(line, fullName, [&] { SetMethodProp(obj, prop, TMethod{}); });
            return;
        }
        // Methods are looked up on the root's class and bound with the root as the data pointer.
        const TMethodEntry* m = FRoot->ClassType()->FindMethod(v.Str);
        if (!m) Fail(line, fullName, "Method " + v.Str + " not found in " + FRoot->ClassName());
        const std::type_info* wanted = prop->PropType->Signature;
        // Parameters are compared only when both the property type and the method carry a
        // signature.
        if (wanted && m->Signature && *wanted != *m->Signature)
            Fail(line, fullName,
                 "Method " + v.Str + " does not have the parameters of " + prop->PropType->Name);
        Guard(line, fullName, [&] { SetMethodProp(obj, prop, TMethod{m->Code, static_cast<void*>(FRoot)}); });
    }

    TObject* FindReference(const std::string& name) const {
        size_t dot = name.find('.');
        if (dot == std::string::npos) {
            // An undotted name matches the root itself before any of its components.
            if (SameText(name, FRoot->Name())) return FRoot;
            return FRoot->FindComponent(name);
        }
        // "frmOther.Component": a component of another form.
        TCustomForm* form = Screen->FindForm(name.substr(0, dot));
        return form ? form->FindComponent(name.substr(dot + 1)) : nullptr;
    }

    TComponent* FRoot;
    std::string FFile;
    TModuleId FModule = nullptr;
    std::vector<TComponent*> FCreated;
    std::vector<TFixup> FFixups;
};

} // namespace

// noinline keeps __builtin_return_address(0) pointing into the registering caller, so ModuleOf
// finds that caller's module. A duplicate throws at once.
__attribute__((noinline)) bool RegisterFormResource(std::string_view className, std::string_view text,
                                                    std::string_view fileName) {
    std::string clash;
    if (!AddResource(ModuleOf(__builtin_return_address(0)), className, text, fileName, &clash, false))
        throw EClassRegistrationError(clash);
    return true;
}

bool RegisterFormResourceAtLoad(std::string_view className, std::string_view text, std::string_view fileName,
                                TModuleId module) {
    std::string clash;
    // A load-time duplicate is reported through AddRegistrationError and remembered, so creating
    // the class later throws; the call itself still answers true.
    if (!AddResource(module, className, text, fileName, &clash, true)) AddRegistrationError(module, clash);
    return true;
}

__attribute__((noinline)) void UnregisterFormResource(std::string_view className) {
    auto& resources = Resources();
    auto scope = resources.find(ModuleOf(__builtin_return_address(0)));
    // Only the ByClass entry is erased; a recorded clash for the class remains.
    if (scope != resources.end()) scope->second.ByClass.erase(UpperCase(className));
}

__attribute__((noinline)) bool HasFormResource(std::string_view className) {
    return FindResource(ModuleOf(__builtin_return_address(0)), className) != nullptr;
}

bool InitInheritedComponent(TComponent* root) {
    std::vector<std::pair<TClass, TResourceEntry*>> chain;
    // Walking from the root's class up to its ancestors and inserting at the front puts the base
    // resource first. For example, TForm2 deriving from TForm1, both with resources, reads TForm1
    // then TForm2. Classes without a resource are skipped.
    for (TClass c = root->ClassType(); c; c = c->Parent())
        if (TResourceEntry* entry = FindResource(c->Module(), c->Name()))
            chain.insert(chain.begin(), {c, entry});
    if (chain.empty()) return false;
    TResourceReader reader(root);
    // The root is marked as loading before any tree is read; Abandon clears the mark if reading
    // fails.
    root->SetLoadingState(true);
    int line = 0;
    try {
        for (auto& [c, entry] : chain) {
            std::shared_ptr<const TResObject> tree = ParsedResource(*entry);
            reader.ReadRoot(*tree, entry->FileName, entry->ClassName, c->Module());
            // Remembers the last tree's line for the error CheckFields may raise.
            line = tree->Line;
        }
        reader.CheckFields(line);
        reader.Finish();
    } catch (...) {
        reader.Abandon();
        throw;
    }
    return true;
}

__attribute__((noinline)) void ReadComponentResource(TComponent* root, std::string_view text,
                                                     const std::string& fileName) {
    // Class names in the text are looked up first in the calling module.
    TModuleId caller = ModuleOf(__builtin_return_address(0));
    TResObject tree = ParseFormResource(text, fileName);
    TResourceReader reader(root);
    root->SetLoadingState(true);
    try {
        // No class-name check and no CheckFields here: any resource whose class the root derives
        // from can be read.
        reader.ReadRoot(tree, fileName, "", caller);
        reader.Finish();
    } catch (...) {
        reader.Abandon();
        throw;
    }
}

void ApplyResourceOverlay(TComponent* root, std::string_view text, const std::string& fileName) {
    const TResObject tree = ParseFormResource(text, fileName);
    TResourceReader reader(root);
    // An overlay neither sets the loading state nor calls Finish; fixups are resolved at once, and
    // no component's Loaded runs again.
    reader.OverlayRoot(tree, fileName);
    reader.ResolveFixups();
}

} // namespace rt
