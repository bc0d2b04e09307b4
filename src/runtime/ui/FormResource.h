#pragma once
// Form resources: registration and reading.
//
// A form class's resource is text in the form-file syntax (ui/FormResourceParser.h), compiled into the
// library that owns the class and registered under the class name when the library loads. Two ways:
//   - a .dfm file under src/forms/ listed in kvx_form_resources(<target> FILES ...) (cmake/KvxForms.cmake),
//     which turns each file into a registration at build time;
//   - a raw string literal and KVRT_FORM_RESOURCE(TfrmX, text) in the form's source file.
//
// Creating the form (New<T>, Application->CreateForm, the class registry) reads the resources of its
// class chain, base first: the base resource creates components ("object"), a derived one adds
// components and overrides properties of inherited ones ("inherited"). Components are owned by the form
// and placed in their parent; published fields of the form are set to the components of their name;
// event properties are bound to the form's published methods by name; references to other components
// are resolved once every resource is read; then Loaded runs for each component and for the form last.
// Any error raises EFormResourceError naming the file, the line and the property.
#include "classes/Component.h"
#include "ui/FormResourceParser.h"

#include <string>
#include <string_view>

namespace rt {

class TCustomForm;

// Form resources are kept per module, like classes (rtti/Object.h): a resource belongs to the module
// that registers it, and a form reads, for each class of its chain, the resource registered in the
// module that defines that class.
//
// Registers text as the resource of className in the calling module; fileName is used in error
// messages. Returns true (for static registration). A second resource for the same class in the same
// module raises EClassRegistrationError naming the class (unregister the first to replace it).
bool RegisterFormResource(std::string_view className, std::string_view text, std::string_view fileName);
// The registration made while a module loads (generated sources, KVRT_FORM_RESOURCE): a clash cannot be
// raised there, so it is listed by RegistrationErrors(module) and raised when the class is created.
bool RegisterFormResourceAtLoad(std::string_view className, std::string_view text, std::string_view fileName,
                                TModuleId module);
// In the calling module.
void UnregisterFormResource(std::string_view className);
bool HasFormResource(std::string_view className);

// Reads the resources of root's class and its ancestors into root. Answers false when none is
// registered. (Called by TCustomForm::AfterConstruction.)
bool InitInheritedComponent(TComponent* root);

// Reads one resource text into root (no class chain): for tests and tools.
void ReadComponentResource(TComponent* root, std::string_view text, const std::string& fileName);

// Sets the properties a resource text gives on root and on its existing components, found by name
// (translated captions, hints, item lists). Nothing is created, renamed or loaded again, and the
// setters act as at run time. A text that does not parse changes nothing; any other error raises
// EFormResourceError once the properties before it are set.
void ApplyResourceOverlay(TComponent* root, std::string_view text, const std::string& fileName);

} // namespace rt

// Registers a resource given as a string literal in the form's source file.
#define KVRT_FORM_RESOURCE(FormClass, Text)                                                                  \
    [[maybe_unused]] static const bool kvrtFormResource_##FormClass = ::rt::RegisterFormResourceAtLoad(      \
        #FormClass, Text, __FILE__, ::rt::ModuleOf(&kvrtFormResource_##FormClass))
