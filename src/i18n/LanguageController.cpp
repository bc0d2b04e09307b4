/*
 * Reads language files, which are XML documents whose elements are named after components and
 * whose attributes name property paths with the text to set, and applies them to a component tree.
 * Parse turns the text into a TLangDocument that is indexed once: the first element of each name,
 * and the root's children that carry texts. TLanguageController owns the document and a
 * TLangReader that shares it; Open builds both from XMLLines or from the file, Close drops them,
 * and Reader raises unless the controller is open. TLangReader::ApplyTo walks a component and
 * everything it owns, logging what it cannot place, and ApplyLanguageFiles drives a
 * TQvLangController through one file per class of the target's class chain.
 */
#include "i18n/LanguageController.h"

#include "config/MarshalINI.h"
#include "core/SysUtils.h"
#include "os/CodePage.h"
#include "os/FileBytes.h"
#include "rtti/PropInfo.h"
#include "rtti/Publish.h"
#include "support/LibStrs.h"
#include "ui/ComCtrls.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvx {

// The string_view keys of both maps point into the node names owned by Doc, so the maps are valid
// only while Doc is and must never outlive it.
struct TLangDocument {
    pugi::xml_document Doc;
    std::string FileName; // for the log lines; empty for parsed lines
    // The first element of each name in document order, the document element included: what the
    // components' look-ups find, taken in one pass over the document.
    std::unordered_map<std::string_view, pugi::xml_node> FirstByName;
    // The document element's children that carry texts for a component (not messages only), in order,
    // and for each the slot of its name among the distinct names.
    std::vector<std::pair<pugi::xml_node, size_t>> ComponentElements;
    // Gives each distinct component-element name a dense slot from 0 to n-1, in first-seen order;
    // ReportUnknownElements sizes its flags from this map.
    std::unordered_map<std::string_view, size_t> ComponentSlots;
};

namespace {

constexpr const char* LogName = "LangController";
// The highest line a file may name in a list ("Items_N", "Lines_N"): far beyond any form's list, and a
// bound on what one attribute can make the list grow to.
constexpr int kMaxLangLine = 65535;

void LogLine(const std::string& text) {
    WriteAlertLog(LogName, text, "D");
}

// A valid XML name, so that it can stand in an XPath step.
bool IsXmlName(std::string_view name) {
    // A name may start with a letter, '_' or any byte from 0x80 up, so UTF-8 names pass without
    // being decoded; digits, '-' and '.' may follow. For example, "Edit1" passes, while "1Edit",
    // "a b" and "x:y" fail.
    if (name.empty()) return false;
    auto start = [](unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; };
    if (!start(static_cast<unsigned char>(name[0]))) return false;
    for (unsigned char c : name)
        if (!(start(c) || std::isdigit(c) || c == '-' || c == '.')) return false;
    return true;
}

// A name that is no XML name can never be an element's name, so it is rejected before the map
// look-up; no match gives a null node.
pugi::xml_node FirstElementNamed(const TLangDocument& document, const std::string& name) {
    if (!IsXmlName(name)) return {};
    const auto found = document.FirstByName.find(name);
    return found == document.FirstByName.end() ? pugi::xml_node() : found->second;
}

// Only direct children of the root are considered. An element counts when it has at least one
// attribute other than Msg, so one with no attributes or only Msg is skipped. Repeated names share
// one slot but each element is listed, so ComponentElements can hold more entries than
// ComponentSlots.
void IndexComponentElements(TLangDocument& document) {
    const pugi::xml_node root = document.Doc.document_element();
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        bool texts = false; // an element of messages only is no component
        for (const pugi::xml_attribute a : node.attributes())
            texts = texts || std::string_view(a.name()) != "Msg";
        if (!texts) continue;
        const size_t slot =
            document.ComponentSlots.emplace(node.name(), document.ComponentSlots.size()).first->second;
        document.ComponentElements.emplace_back(node, slot);
    }
}

// emplace keeps the first node of each name and traverse visits in document order, so
// FirstElementNamed never finds later elements with the same name.
void IndexElements(TLangDocument& document) {
    struct Walker : pugi::xml_tree_walker {
        explicit Walker(TLangDocument& d) : Document(d) {}
        bool for_each(pugi::xml_node& node) override {
            if (node.type() == pugi::node_element) Document.FirstByName.emplace(node.name(), node);
            return true;
        }
        TLangDocument& Document;
    } walker(document);
    document.Doc.traverse(walker);
}

// The text is always parsed as UTF-8, so file bytes must go through LangFileText first. A parse
// error raises LanguageControllerError with pugixml's description and byte offset, and the indexes
// are built only after a successful parse.
std::shared_ptr<TLangDocument> Parse(const std::string& text, const std::string& fileName) {
    auto document = std::make_shared<TLangDocument>();
    document->FileName = fileName;
    const pugi::xml_parse_result result =
        document->Doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result)
        throw LanguageControllerError(rt::Format(
            "%s (offset %d)", {std::string(result.description()), static_cast<int>(result.offset)}));
    IndexElements(*document);
    IndexComponentElements(*document);
    return document;
}

std::string Trimmed(const std::string& s) {
    return rt::Trim(s);
}

} // namespace

// ---- Free routines.

std::string LangFolderName(const std::string& CodePage) {
    // Any other code page, an empty one included, gives an empty name, which makes GetLangDir
    // answer empty.
    if (CodePage == "936") return "CHS";
    if (CodePage == "950") return "CHT";
    if (CodePage == "437") return "ENG";
    return "";
}

// Builds "<path>/MultiLanguage/<folder>/" from the server or client configuration, adding the
// slash the configured path may lack. The result is empty when the code page has no folder or the
// folder does not exist, so callers then end up with the bare file name.
std::string GetLangDir(bool Server) {
    std::string path;
    std::string codePage;
    if (Server) {
        const TMarshalIniS ini;
        path = ini.ServerPath;
        codePage = ini.UICodePage;
    } else {
        const TMarshalIniC ini;
        path = ini.ClientPath;
        codePage = ini.UICodePage;
    }
    const std::string folder = LangFolderName(codePage);
    if (folder.empty()) return "";
    if (!path.empty() && path.back() != '/') path += '/';
    const std::string dir = path + "MultiLanguage/" + folder + "/";
    return rt::DirectoryExists(dir) ? dir : "";
}

std::string LangFileText(std::string_view Bytes) {
    return XmlBytesToUtf8(Bytes);
}

// Every failure returns Default and nothing is raised: an unreadable file, bad XML, an empty
// document, an Id that is no XML name, or no Msg attribute. The query "//Id/@Msg" takes the first
// Msg attribute of an element named Id anywhere in the document. The file is read and parsed again
// on each call.
std::string GetLangMsg(const std::string& FileName, const std::string& Id, const std::string& Default) {
    try {
        std::string bytes;
        std::string error;
        if (rt::ReadFileBytes(FileName, bytes, error) != rt::TFileReadResult::Ok) return Default;
        const auto document = Parse(LangFileText(bytes), FileName);
        // Checking Id keeps the XPath query down to a single name step; an Id such as "a|b" would
        // otherwise change what the query selects.
        if (!document->Doc.document_element() || !IsXmlName(Id)) return Default;
        const pugi::xpath_node node = document->Doc.select_node(
            pugi::xpath_query(rt::Format("//%s/@%s", {Id, std::string("Msg")}).c_str()));
        if (!node.attribute()) return Default;
        return node.attribute().value();
    } catch (...) {
        return Default;
    }
}

std::string GetLangText(bool Server, const std::string& PackageName, const std::string& Id,
                        const std::string& Default) {
    return GetLangMsg(GetLangDir(Server) + PackageName + ".Lng", Id, Default);
}

// Trims the name and answers only for a readable property of class kind; a null object, an unknown
// name or any other kind gives null.
rt::TObject* GetObjectPropByName(rt::TObject* Object, const std::string& Name) {
    if (!Object) return nullptr;
    const rt::TPropInfo* prop = rt::GetPropInfo(Object, Trimmed(Name));
    if (!prop || prop->Kind() != rt::tkClass || !prop->GetObj) return nullptr;
    return rt::GetObjectProp(Object, prop);
}

// A path that does not resolve changes nothing and raises nothing, but an error while setting the
// value still propagates.
void SetPropPath(rt::TObject* Object, const std::string& Path, const std::string& Value) {
    if (!Object) return;
    rt::TObject* holder = nullptr;
    const rt::TPropInfo* prop = nullptr;
    try {
        std::tie(holder, prop) = rt::FindPropPath(Object, Path);
    } catch (const rt::EPropertyError&) {
        return; // a missing property changes nothing
    }
    rt::SetPropText(holder, prop, Value);
}

// The non-raising form: any exception from resolving or setting is caught, its text stored in Why
// when Why is given, and false returned; a null object fails as well.
bool TrySetPropPath(rt::TObject* Object, const std::string& Path, const std::string& Value,
                    std::string* Why) noexcept {
    try {
        if (!Object) throw rt::Exception("no object");
        const auto [holder, prop] = rt::FindPropPath(Object, Path);
        rt::SetPropText(holder, prop, Value);
        return true;
    } catch (const std::exception& e) {
        if (Why) *Why = e.what();
    } catch (...) {
        if (Why) *Why = "unknown error";
    }
    return false;
}

// ---- Reader.

TLangReader::TLangReader(std::shared_ptr<const TLangDocument> Document) : FDocument(std::move(Document)) {}

TLangReader::~TLangReader() = default;

// Names are compared trimmed and without regard to case, so " edit1 " in the list excludes a
// component named Edit1.
bool TLangReader::Excluded(const std::string& Name) const {
    const std::string name = Trimmed(Name);
    for (int i = 0; i < ExcludeControls.Count(); ++i)
        if (rt::SameText(Trimmed(ExcludeControls.Get(i)), name)) return true;
    return false;
}

namespace {

// Splits "Name_3" into Name and 3; an index that is no number is -1. False without "_".
bool SplitIndexed(const std::string& segment, std::string& name, int& index) {
    // Splits at the last underscore: "Items_3" gives Items and 3, "My_List_2" gives My_List and 2,
    // and "Items_x" gives Items and -1.
    const size_t pos = segment.rfind('_');
    if (pos == std::string::npos) return false;
    name = segment.substr(0, pos);
    int32_t value = -1;
    index = rt::TryStrToInt(segment.substr(pos + 1), value) ? value : -1;
    return true;
}

// Splits at every dot and trims each part, so "Font. Name" gives Font and Name. An empty path or a
// trailing dot gives an empty last part, never an empty vector.
std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t dot = path.find('.', from);
        parts.push_back(
            Trimmed(path.substr(from, dot == std::string::npos ? std::string::npos : dot - from)));
        if (dot == std::string::npos) return parts;
        from = dot + 1;
    }
}

// The lists one element's attributes change: each is in an update block until the element is done, so
// that its control rebuilds its view once, not once a line.
class TListUpdates {
public:
    TListUpdates() = default;
    TListUpdates(const TListUpdates&) = delete;
    TListUpdates& operator=(const TListUpdates&) = delete;
    // The blocks end in the reverse order of Begin.
    ~TListUpdates() {
        // A change handler that raises as the block ends does not stop the other lists' blocks ending.
        for (auto it = FLists.rbegin(); it != FLists.rend(); ++it) {
            try {
                (*it)->EndUpdate();
            } catch (...) {
            }
        }
    }
    // A list already in the block is not begun again, so each list gets exactly one BeginUpdate,
    // matched by one EndUpdate.
    void Begin(rt::TStrings* list) {
        if (std::find(FLists.begin(), FLists.end(), list) != FLists.end()) return;
        list->BeginUpdate();
        FLists.push_back(list);
    }

private:
    std::vector<rt::TStrings*> FLists;
};

// Sets one attribute on the component; an empty answer when it was applied, else the reason.
std::string ApplyAttribute(rt::TComponent* component, const std::string& path, const std::string& value,
                           TListUpdates& updates) {
    // Walks every segment but the last, starting from the component. A plain segment follows an
    // object property, and an indexed one (Items_N or Columns_N) picks item N of a collection, a
    // list view or list items. The last segment is then a line of the component's own string list,
    // a list item's caption, or a property set through TrySetPropPath. For example,
    // "Columns_1.Caption" on a list view reaches its second column and sets that column's Caption
    // property.
    rt::TObject* current = component;
    const std::vector<std::string> segments = Segments(path);
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
        const std::string& segment = segments[i];
        std::string name;
        int index = -1;
        if (!SplitIndexed(segment, name, index)) {
            current = GetObjectPropByName(current, segment);
            if (!current) return "no object property " + segment;
            continue;
        }
        if (!(rt::SameText(name, "Items") || rt::SameText(name, "Columns")) || index < 0)
            return "no collection item " + segment;
        rt::TObject* next = nullptr;
        if (auto* collection = dynamic_cast<rt::TCollection*>(current)) {
            if (index < collection->Count()) next = collection->Items(index);
        } else if (auto* view = dynamic_cast<rt::TCustomListView*>(current)) {
            if (rt::SameText(name, "Columns")) {
                if (index < view->Columns()->Count()) next = view->Columns()->Items(index);
            } else if (index < view->Items()->Count()) {
                next = view->Items()->Item(index);
            }
        } else if (auto* items = dynamic_cast<rt::TListItems*>(current)) {
            if (index < items->Count()) next = items->Item(index);
        } else {
            // Items_N or Columns_N on any other object takes the named property itself and ignores
            // N.
            next = GetObjectPropByName(current, name);
            if (!next) return "no object property " + name;
        }
        if (!next) return "index out of range in " + segment;
        current = next;
    }
    const std::string& last = segments.back();
    std::string name;
    int index = -1;
    if (current == component && SplitIndexed(last, name, index)) {
        if (auto* lines = dynamic_cast<rt::TStrings*>(GetObjectPropByName(component, name))) {
            if (index < 0) return "no line " + last;
            if (index > kMaxLangLine)
                return "line " + last + " beyond the last one allowed (" + std::to_string(kMaxLangLine) + ")";
            updates.Begin(lines);
            while (lines->Count() <= index) lines->Add("");
            lines->Put(index, value);
            return "";
        }
    }
    // A list item's caption is set through SetCaption rather than through a property path.
    if (rt::SameText(last, "Caption"))
        if (auto* item = dynamic_cast<rt::TListItem*>(current)) {
            item->SetCaption(value);
            return "";
        }
    std::string why;
    return TrySetPropPath(current, last, value, &why) ? "" : why;
}

} // namespace

// Element points to a pugi::xml_node, and both hooks receive the element's name. Each attribute is
// applied in turn; a failed one is logged and skipped, so one bad attribute does not stop the
// rest. Only a selection still within the items is put back.
void TLangReader::ApplyElement(rt::TComponent* Component, const void* Element) {
    const pugi::xml_node element = *static_cast<const pugi::xml_node*>(Element);
    const std::string elementName = element.name();
    BeforeLoadComponent(Sender, Component, elementName);
    // Replacing the item texts of a combo box clears its selection: keep it.
    auto* combo = dynamic_cast<rt::TCustomComboBox*>(Component);
    const int selected = combo ? combo->ItemIndex() : -1;
    {
        // Ending the scope here ends every update block, before the selection check reads the
        // rebuilt items.
        TListUpdates updates;
        for (const pugi::xml_attribute attribute : element.attributes()) {
            const std::string why = ApplyAttribute(Component, attribute.name(), attribute.value(), updates);
            if (!why.empty())
                LogLine(FDocument->FileName + ": " + Component->Name() + "." + attribute.name() + " = \"" +
                        attribute.value() + "\" not applied: " + why);
        }
    }
    if (combo && combo->ItemIndex() != selected && selected < combo->Items()->Count())
        combo->SetItemIndex(selected);
    AfterLoadComponent(Sender, Component, elementName);
}

// Logs each root child that carries texts when its name matches neither Root nor any component
// Root owns at any depth. The walk stops early once every name has been found, and a name used by
// several elements is logged once for each of them.
void TLangReader::ReportUnknownElements(rt::TComponent* Root) const {
    const TLangDocument& document = *FDocument;
    if (document.ComponentElements.empty()) return;
    // Which names of the elements Root or something it owns (directly or through what it owns) bears.
    std::vector<char> found(document.ComponentSlots.size(), 0);
    size_t left = found.size();
    auto mark = [&](const std::string& name) {
        const auto slot = document.ComponentSlots.find(name);
        if (slot != document.ComponentSlots.end() && !found[slot->second]) {
            found[slot->second] = 1;
            --left;
        }
    };
    mark(Root->Name());
    std::function<void(const rt::TComponent*)> walk = [&](const rt::TComponent* c) {
        for (int i = 0; i < c->ComponentCount() && left > 0; ++i) {
            const rt::TComponent* child = c->Components(i);
            mark(child->Name());
            walk(child);
        }
    };
    walk(Root);
    for (const auto& [node, slot] : document.ComponentElements)
        if (!found[slot])
            LogLine(document.FileName + ": no component " + node.name() + " on " + Root->ClassName());
}

// The order is: for a form, the root element first, then the component's own element, then each
// owned component recursively. The root element applies whatever the form's name, and the
// unknown-element report runs once for each form reached. Unnamed and excluded components skip
// their own element, but what they own is still visited.
void TLangReader::ApplyTo(rt::TComponent* Component) {
    if (!Component || !FDocument) return;
    const pugi::xml_node root = FDocument->Doc.document_element();
    if (root && Component->InheritsFrom(rt::TCustomForm::ClassInfo())) {
        ApplyElement(Component, &root);
        ReportUnknownElements(Component);
    }
    if (!Component->Name().empty() && !Excluded(Component->Name())) {
        const pugi::xml_node element = FirstElementNamed(*FDocument, Component->Name());
        if (element) ApplyElement(Component, &element);
    }
    for (int i = 0; i < Component->ComponentCount(); ++i) ApplyTo(Component->Components(i));
}

// ---- Controller.

KVRT_PUBLISHED(TLanguageController) {
    P.Property("Active", &TLanguageController::Active, &TLanguageController::SetActive);
    P.Property("ExcludeControls", &TLanguageController::ExcludeControls,
               &TLanguageController::SetExcludeControls);
    P.Property("BeforeOpen", &TLanguageController::BeforeOpen, &TLanguageController::BeforeOpen);
    P.Property("AfterOpen", &TLanguageController::AfterOpen, &TLanguageController::AfterOpen);
    P.Property("BeforeClose", &TLanguageController::BeforeClose, &TLanguageController::BeforeClose);
    P.Property("AfterClose", &TLanguageController::AfterClose, &TLanguageController::AfterClose);
    P.Property("BeforeLoadComponent", &TLanguageController::BeforeLoadComponent,
               &TLanguageController::BeforeLoadComponent);
    P.Property("AfterLoadComponent", &TLanguageController::AfterLoadComponent,
               &TLanguageController::AfterLoadComponent);
}

// Both lists are owned and watched for changes: new XML lines close the controller, and a new
// exclusion list goes to an open reader.
TLanguageController::TLanguageController(rt::TComponent* AOwner)
    : rt::TComponent(AOwner), FXMLLines(new rt::TStringsObject), FExcludeControls(new rt::TStringsObject) {
    FXMLLines->OnChange = rt::Handler<&TLanguageController::XMLLinesChanged>(this);
    FExcludeControls->OnChange = rt::Handler<&TLanguageController::ExcludeChanged>(this);
}

TLanguageController::~TLanguageController() {
    FReader.reset();
    FDocument.reset();
}

bool TLanguageController::Active() const {
    // Open means a document was parsed and it has a root element.
    return FDocument && FDocument->Doc.document_element();
}

// While the component is being streamed in, the wanted state is only remembered, and Loaded opens
// the controller once the other properties have been read. Outside streaming, an unchanged state
// does nothing, and Open raises when it fails.
void TLanguageController::SetActive(bool Value) {
    if (IsLoading()) {
        FStreamedActive = Value;
        return;
    }
    if (Value == Active()) return;
    if (Value)
        Open();
    else
        Close();
}

void TLanguageController::Loaded() {
    rt::TComponent::Loaded();
    if (FStreamedActive) SetActive(true);
}

// Any earlier reader and document are dropped before reading, so a failed Open leaves the
// controller closed. XMLLines take precedence over the file name, and an empty name or an
// unreadable file raises. Document and reader are stored only after parsing succeeds, so AfterOpen
// runs only on success, and the reader starts with its own copy of the exclusion list and the two
// load hooks.
void TLanguageController::Open() {
    BeforeOpen(this);
    FReader.reset();
    FDocument.reset();
    std::string text;
    std::string source;
    if (FXMLLines->Count() > 0) {
        text = FXMLLines->Text();
    } else {
        if (FFileName.empty()) throw LanguageControllerError(rt::Format("Cannot Find File %s!", {FFileName}));
        std::string bytes;
        std::string error;
        if (rt::ReadFileBytes(FFileName, bytes, error) != rt::TFileReadResult::Ok)
            throw LanguageControllerError(rt::Format("Cannot Find File %s!", {FFileName}));
        text = LangFileText(bytes);
        source = FFileName;
    }
    std::shared_ptr<TLangDocument> document = Parse(text, source);
    auto reader = std::make_unique<TLangReader>(document);
    reader->ExcludeControls.Assign(*FExcludeControls);
    reader->BeforeLoadComponent = BeforeLoadComponent;
    reader->AfterLoadComponent = AfterLoadComponent;
    reader->Sender = this;
    FDocument = std::move(document);
    FReader = std::move(reader);
    AfterOpen(this);
}

void TLanguageController::Close() {
    BeforeClose(this);
    FReader.reset();
    FDocument.reset();
    AfterClose(this);
}

void TLanguageController::SetXMLLines(rt::TStringsObject* Value) {
    if (Value)
        FXMLLines->Assign(Value);
    else
        FXMLLines->Clear();
}

// Lines in XMLLines take over from the file as the source, so the file name is cleared; any
// change, even clearing, closes the controller until it is opened again.
void TLanguageController::XMLLinesChanged(rt::TObject*) {
    if (FXMLLines->Count() > 0) FFileName.clear();
    SetActive(false);
}

void TLanguageController::SetExcludeControls(rt::TStringsObject* Value) {
    if (Value)
        FExcludeControls->Assign(Value);
    else
        FExcludeControls->Clear();
}

// An open reader takes the new list at once; a closed controller hands it over at the next Open.
void TLanguageController::ExcludeChanged(rt::TObject*) {
    if (FReader) FReader->ExcludeControls.Assign(*FExcludeControls);
}

TLangReader& TLanguageController::Reader() const {
    // Raises rather than hand back a reader with no document.
    if (!Active() || !FReader) throw LanguageControllerError("No active LanguageController!");
    return *FReader;
}

KVRT_PUBLISHED(TQvLangController) {
    P.Property("LangPackageName", &TQvLangController::LangPackageName,
               &TQvLangController::SetLangPackageName);
    P.Property("DesignType", &TQvLangController::DesignType, &TQvLangController::SetDesignType);
}

void TQvLangController::SetLangPackageName(const std::string& Value) {
    // The folder is looked up from the configuration again on every change of name.
    if (Value == FLangPackageName) return;
    SetLangPackageNameIn(Value, GetLangDir(DesignType() == dtServer));
}

// Used with a folder that has already been looked up. A new name sets the file to
// "<dir><name>.Lng", clears XMLLines so that the file becomes the source, and closes the
// controller; the next SetActive(true) reads the new file. Because the lines are empty after
// Clear, their change handler keeps the file name.
void TQvLangController::SetLangPackageNameIn(const std::string& Value, const std::string& LangDir) {
    if (Value == FLangPackageName) return;
    FLangPackageName = Value;
    SetFileName(LangDir + Value + ".Lng");
    XMLLines()->Clear();
    SetActive(false);
}

// Applies one file per class, from the target's class up to but not including StopAt, oldest
// ancestor first, so a descendant's texts land after and over its ancestors' texts. For a class C
// derived from B derived from StopAt, B's file is applied and then C's. Without WithAncestors only
// the target's own class is used, and a class with no file is skipped.
void ApplyLanguageFiles(TQvLangController& Controller, rt::TComponent* Target, bool WithAncestors,
                        rt::TClass StopAt) {
    if (!Target) return;
    std::vector<std::string> classes;
    for (rt::TClass cls = Target->ClassType(); cls && cls != StopAt; cls = cls->Parent()) {
        classes.insert(classes.begin(), cls->Name());
        if (!WithAncestors) break;
    }
    // The folder is looked up once for the whole chain, and only when a name changes.
    std::optional<std::string> dir;
    for (const std::string& name : classes) {
        // Only a changed name resets the controller; the same name keeps its open document, so it
        // is applied again without being parsed again.
        if (name != Controller.LangPackageName()) {
            if (!dir) dir = GetLangDir(Controller.DesignType() == dtServer);
            Controller.SetLangPackageNameIn(name, *dir);
        }
        if (!rt::FileExists(Controller.FileName())) continue;
        // Only the controller's own errors are logged and skipped; any other exception from
        // opening or applying reaches the caller.
        try {
            Controller.SetActive(true);
            Controller.Reader().ApplyTo(Target);
        } catch (const LanguageControllerError& e) {
            LogLine(Controller.FileName() + ": " + e.what());
        }
    }
}

} // namespace kvx
