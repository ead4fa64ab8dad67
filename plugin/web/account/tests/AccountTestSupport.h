// What the account tests share: identities of their own for the operator substitute, the
// service target, a program folder with "imgtmp", and waiting while messages are handled.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "AccountTestConfig.h"
#include "plugin/web/RequestIdentity.h"
#include "plugin/web/account/AccountService.h"
#include "plugin/web/tests/JslogReader.h"
#include "plugin/web/tests/OperatorClient.h"
#include "tests/support/TestPaths.h"

// gw, mac, ip and uid that no other test (or process) uses.
RequestIdentity UniqueIdentity();
// The substitute's API ports and the test CA; no pause after the picture arrived.
AccountServiceTarget TestTarget();
// A target whose API is a closed loopback port.
AccountServiceTarget DownTarget();

// A scratch program folder with "imgtmp" and the default pictures in it.
class ProgramFolderFixture {
public:
    ProgramFolderFixture();
    std::wstring Path() const;  // without a trailing separator
    AccountFiles Files() const { return AccountFiles::InFolder(Path()); }

private:
    std::unique_ptr<ScratchFolder> folder_;
};

// Handles this thread's messages until `done` holds or `timeoutMs` passed; returns `done`.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
// Handles this thread's messages for `ms`.
void PumpFor(DWORD ms);

bool FileExists(const std::wstring& path);
// Requests the substitute received for one API method whose target holds `match`.
size_t CountRequests(const std::string& method, const std::string& match);
// The next `count` requests whose target holds `match` get the raw reply `body` (0: all).
void ScriptBody(const std::string& match, const std::string& body, int count = 0);
