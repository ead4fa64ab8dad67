/*
 * Turns a layout XML into a tree of controls for a window and keeps the registries it looks names
 * up in. BuildLayoutTree loads the document, reads the root's window attributes, then the table
 * elements, and only then builds the controls through the recursive Builder. Element names go
 * through CreateRegisteredControl, where registered factories come before the built-in ones, and
 * control names become ids through IdOfName. An unknown element or a bad value stops the build
 * with a message that gives its place in the XML, while an unknown attribute is just logged.
 */
#include "WindowImpl.h"

#include <QnUi/Controls.h>
#include <QnUi/WebBrowser.h>

#include "Attr.h"
#include "ControlTreeAccess.h"

#include "common/DebugLog.h"

#include <map>
#include <mutex>

namespace QnUi {

namespace {

// Guards NamedIds() and Registry(). It is not recursive, so nothing that may register or look up a
// name again can run while it is held.
std::mutex registryMutex;
std::map<std::wstring, int>& NamedIds() {
    static std::map<std::wstring, int> ids;
    return ids;
}
std::map<std::wstring, ControlFactory>& Registry() {
    static std::map<std::wstring, ControlFactory> registry;
    return registry;
}

template <typename T>
Control* Make() {
    return new T();
}

// Read without the lock: the map is const, and C++ initialises a local static once even when
// threads race. The keys must be lower case because the lookup lowers the element name first.
const std::map<std::wstring, ControlFactory>& BuiltIns() {
    static const std::map<std::wstring, ControlFactory> builtIns = {
        {L"window", &Make<Control>},       {L"panel", &Make<Panel>},
        {L"horizontallayout", &Make<HorizontalLayout>}, {L"verticallayout", &Make<VerticalLayout>},
        {L"text", &Make<Text>},            {L"label", &Make<Label>},
        {L"picture", &Make<Picture>},      {L"button", &Make<Button>},
        {L"imgbtn", &Make<ImgBtn>},        {L"option", &Make<Option>},
        {L"check", &Make<Check>},          {L"menu", &Make<Menu>},
        {L"menuitem", &Make<MenuItem>},    {L"menuelement", &Make<MenuItem>},
        {L"webbrowser", &Make<BrowserControl>},
        {L"radio", &Make<Option>},         {L"radio2", &Make<Radio2>},
        {L"scrolltext", &Make<ScrollText>}, {L"shellnotifyicon", &Make<ShellNotifyIcon>},
    };
    return builtIns;
}

// Working state of one BuildLayoutTree call. It holds references to the caller's objects and must
// not outlive them.
struct Builder {
    Window& window;
    Resources& resources;
    XmlDocument& xml;
    ValueTables& tables;
    std::wstring& error;

    bool ReadTables(const pugi::xml_node& parent) {
        for (pugi::xml_node node : parent.children())
            if (node.type() == pugi::node_element && IsTableElement(node) &&
                !ReadTableElement(node, xml, resources, tables, error))
                return false;
        return true;
    }

    // Builds one element and its subtree, depth first, and returns it for the caller to own, or
    // null with error set. Unique pointers hold the control and each child until they are handed
    // on, so an early return frees what was built so far.
    Control* Build(const pugi::xml_node& node, Control* parent) {
        std::wstring element = Utf8Name(node);
        Control* control = CreateRegisteredControl(element);
        if (!control) {
            error = xml.Where(node) + L": unknown element";
            return nullptr;
        }
        std::unique_ptr<Control> owned(control);
        (void)parent;  // Add() below links the finished child to its parent
        // Comes before the attributes, so that ApplyAttribute works on a control already attached
        // to its window.
        ControlTreeAccess::AttachTo(*control, &window, nullptr);
        // A style class first, so that the element's own attributes override it.
        std::vector<pugi::xml_attribute> attrs;
        // With text="a" class="b" the order applied is class, then text; the other attributes keep
        // their document order.
        for (pugi::xml_attribute attr : node.attributes())
            if (EqualsNoCase(Widen(attr.name()), L"class")) attrs.insert(attrs.begin(), attr);
            else attrs.push_back(attr);
        for (pugi::xml_attribute attr : attrs) {
            std::wstring name = Widen(attr.name());
            std::wstring why;
            switch (control->ApplyAttribute(name, Utf8Attr(attr), why)) {
            case AttrResult::Done:
                break;
            case AttrResult::Unknown:
                DebugLog(L"[QnUi] %s: attribute \"%s\" ignored\n", xml.Where(node).c_str(), name.c_str());
                break;
            case AttrResult::Failed:
                error = xml.Where(node) + NameNote(node) + L": " + name + L": " + why;
                return nullptr;
            }
        }
        // An id set by an attribute wins over one found by name. An unregistered name gives 0, the
        // same as having no id.
        if (control->GetId() == 0 && !control->GetName().empty()) control->SetId(IdOfName(control->GetName()));
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element) continue;
            if (IsTableElement(child)) {
                error = xml.Where(child) + L": table entries belong directly under <Window>";
                return nullptr;
            }
            std::unique_ptr<Control> built(Build(child, control));
            if (!built) return nullptr;
            // Added only when complete: by now the child has its attributes and its own children.
            control->Add(std::move(built));
        }
        return owned.release();
    }

    // Widens byte by byte, without decoding UTF-8. Going through unsigned char prevents sign
    // extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    static std::wstring Widen(const char* text) {
        std::wstring out;
        for (const char* p = text; *p; ++p) out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
        return out;
    }
    static std::wstring NameNote(const pugi::xml_node& node) {
        const char* name = node.attribute("name").value();
        return *name ? L" \"" + Widen(name) + L"\"" : L"";
    }
};

// Writes straight into the caller's struct in document order, so of two attributes that set the
// same field the later one counts. After a bad value, the fields set before it keep their new
// values.
bool ReadWindowAttributes(const pugi::xml_node& node, const XmlDocument& xml, WindowAttributes& a, std::wstring& error) {
    for (pugi::xml_attribute attr : node.attributes()) {
        std::wstring name = Lower(Builder::Widen(attr.name()));
        std::wstring value = Utf8Attr(attr);
        // The flag serves attributes whose value lands in other fields after the comma:
        // taskbar="false" clears appWindow and sets toolWindow.
        bool ok = true, flag = false;
        if (name == L"size") ok = ParseSize(value, a.size);
        else if (name == L"minsize" || name == L"mininfo") ok = ParseSize(value, a.minSize);
        else if (name == L"caption") ok = ParseRect(value, a.caption);
        else if (name == L"roundcorner") ok = ParseSize(value, a.roundCorner);
        else if (name == L"title") a.title = value, a.hasTitle = true;
        else if (name == L"translucent") ok = ParseBool(value, a.translucent);
        else if (name == L"toolwindow") ok = ParseBool(value, flag), a.toolWindow = flag;
        else if (name == L"appwindow") ok = ParseBool(value, flag), a.appWindow = flag;
        else if (name == L"taskbar") ok = ParseBool(value, flag), a.appWindow = flag, a.toolWindow = !flag;
        else if (name == L"icon") a.icon = value;
        else if (name == L"smallicon") a.smallIcon = value;
        else if (name == L"margin") ok = ParseInsets(value, a.margin);
        else if (name == L"resizable") ok = ParseBool(value, a.resizable);
        else if (name == L"bordercolor") ok = ParseColor(value, a.borderColor);
        else if (name == L"shadow") ok = ParseBool(value, a.shadow);
        else if (name == L"shadowsize") ok = ParseInt(value, a.shadowSize) && a.shadowSize >= 0 && a.shadowSize <= 64;
        else DebugLog(L"[QnUi] %s: window attribute \"%s\" ignored\n", xml.Where(node).c_str(), name.c_str());
        if (!ok) {
            error = xml.Where(node) + L": " + name + L": bad value \"" + value + L"\"";
            return false;
        }
    }
    return true;
}

}  // namespace

// A null factory removes the registration, which brings a built-in of the same name back into use.
// Registering a name twice keeps the last factory.
void RegisterControl(const wchar_t* elementName, ControlFactory factory) {
    if (!elementName || !*elementName) return;
    std::lock_guard<std::mutex> lock(registryMutex);
    if (factory) Registry()[Lower(elementName)] = factory;
    else Registry().erase(Lower(elementName));
}

// Names are stored as given, so their lookup is case-sensitive, unlike that of element names. A
// repeated name takes the last id; null or empty names are skipped.
void RegisterNamedIds(const NamedId* entries, size_t count) {
    std::lock_guard<std::mutex> lock(registryMutex);
    for (size_t i = 0; i < count; ++i)
        if (entries[i].name && *entries[i].name) NamedIds()[entries[i].name] = entries[i].id;
}

int IdOfName(const std::wstring& name) {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto it = NamedIds().find(name);
    return it == NamedIds().end() ? 0 : it->second;
}

Control* CreateRegisteredControl(const std::wstring& element) {
    std::wstring key = Lower(element);
    ControlFactory factory = nullptr;
    {
        // The lock covers the lookup alone. The factory runs after its release, since a control
        // whose constructor called IdOfName, for example, would otherwise block on the same mutex.
        std::lock_guard<std::mutex> lock(registryMutex);
        auto it = Registry().find(key);
        if (it != Registry().end()) factory = it->second;
    }
    if (!factory) {
        auto it = BuiltIns().find(key);
        if (it != BuiltIns().end()) factory = it->second;
    }
    return factory ? factory() : nullptr;
}

// On failure attrs and tables may already be partly filled.
bool BuildLayoutTree(Window& window, Resources& resources, const std::wstring& name, ValueTables& tables,
                     WindowAttributes& attrs, std::unique_ptr<Control>& root, std::wstring& error) {
    XmlDocument xml;
    if (!LoadXml(resources, name, xml, error)) return false;
    pugi::xml_node top = xml.doc.document_element();
    if (!EqualsNoCase(Utf8Name(top), L"Window")) {
        error = xml.Where(top) + L": the layout must start with <Window>";
        return false;
    }
    if (!ReadWindowAttributes(top, xml, attrs, error)) return false;
    Builder builder{window, resources, xml, tables, error};
    // Table elements are read before the first control is built, wherever they stand under the
    // root, so a table written after a control is still loaded in time for it.
    if (!builder.ReadTables(top)) return false;
    std::vector<pugi::xml_node> controls;
    for (pugi::xml_node node : top.children())
        if (node.type() == pugi::node_element && !IsTableElement(node)) controls.push_back(node);
    if (controls.empty()) {
        error = xml.Where(top) + L": the layout has no control";
        return false;
    }
    if (controls.size() == 1) {
        // A lone control becomes the root itself, with no panel around it. If its build fails,
        // reset also drops whatever root held before.
        root.reset(builder.Build(controls[0], nullptr));
        return root != nullptr;
    }
    // Several top-level controls overlap in an implicit panel.
    auto panel = std::make_unique<Panel>();
    ControlTreeAccess::AttachTo(*panel, &window, nullptr);
    for (const auto& node : controls) {
        std::unique_ptr<Control> built(builder.Build(node, panel.get()));
        if (!built) return false;
        panel->Add(std::move(built));
    }
    // Assigned last: if one of the controls fails, the panel and the controls already added are
    // freed and root keeps its old value.
    root = std::move(panel);
    return true;
}

}  // namespace QnUi
