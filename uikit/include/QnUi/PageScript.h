// [PageScriptRunner] runs a page's script text in the system's JScript engine, without a
// document: the host's object is `window.external` and `external`, `window` is the script's
// global object, and the host calls the page's functions or runs script text in it. It
// stands in for the browser where documents cannot load. One runner belongs to the thread
// that started it (a COM apartment thread); every call is made there.
#pragma once

#include <QnUi/Export.h>
#include <QnUi/WebBrowser.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace QnUi {

// A value handed to or returned from the script.
struct ScriptValue {
    enum class Kind { Empty, Int, Double, Text, Bool } kind = Kind::Empty;
    long intValue = 0;
    double doubleValue = 0;
    std::wstring text;
    bool boolValue = false;

    static ScriptValue Int(long v) { ScriptValue s; s.kind = Kind::Int; s.intValue = v; return s; }
    static ScriptValue Double(double v) { ScriptValue s; s.kind = Kind::Double; s.doubleValue = v; return s; }
    static ScriptValue Text(std::wstring v) { ScriptValue s; s.kind = Kind::Text; s.text = std::move(v); return s; }
    static ScriptValue Bool(bool v) { ScriptValue s; s.kind = Kind::Bool; s.boolValue = v; return s; }
};

class QNUI_API PageScriptRunner final : public IPageScript {
public:
    PageScriptRunner();
    ~PageScriptRunner();
    PageScriptRunner(const PageScriptRunner&) = delete;
    PageScriptRunner& operator=(const PageScriptRunner&) = delete;

    // Makes the engine with `external` (may be null) as the host's object. False, with the
    // reason in LastError() and a log line, when the engine cannot be made.
    bool Start(IDispatch* external);
    bool IsStarted() const;
    // Runs a page's script text (its functions and variables stay defined). A script error
    // gives false, LastError() and a log line "[QnUi] page script: ...".
    bool Load(const std::wstring& scriptText, const std::wstring& sourceName = L"page");
    // IPageScript: runs script text in the page (the language must be JavaScript or JScript).
    HRESULT Execute(const wchar_t* script, const wchar_t* language) override;
    // Calls the global function `name` (a dotted "window.f" is the same function) with the
    // arguments in call order. The function's result goes to `result` when given.
    HRESULT Call(const std::wstring& name, const std::vector<ScriptValue>& arguments,
                 ScriptValue* result = nullptr);
    // Reads a global variable as text (numbers and flags converted); false if undefined.
    bool ReadGlobal(const std::wstring& name, std::wstring& value);
    // Ends the engine; the runner can be started again.
    void Close();

    const std::wstring& LastError() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace QnUi
