// The export and the table it hands out.
#include "sdkbridge/tests/BridgeHarness.h"

#include "peers/vendor/VendorScript.h"

#include <cstring>
#include <set>
#include <string>

namespace {

// Calls the bridge's init function with size words from 0 to 0xFFFFFFFF and checks byte by byte
// what it writes, then reads the loaded DLL's headers to see what it exports. LoadBridge has to
// run before a test uses bridge, init or table, and the table it fills is the reference for later
// calls. The caller owns the first 8 bytes, the size word and the reserved word, and init must
// leave both as they were. The sizes assume a 32-bit build: 8 bytes of head and four 4-byte
// pointers make 24.
constexpr size_t BufferSize = 48;
constexpr unsigned char Untouched = 0xCC;
constexpr uint32_t ReservedMark = 0xA5A5A5A5;

// bytesFilled is the smaller of size and 24, less 8, and 0 for sizes below 8. Size 14 gives 6: one
// whole pointer and half of the next, so the limit works on bytes, not on whole entries.
struct SizeCase {
    uint32_t size;
    size_t bytesFilled;  // from offset 8 on
};

class PaceKitInitTest : public BridgeTest {};

TEST_F(PaceKitInitTest, FillsAsManyOperationBytesAsTheSizeWordAllows) {
    ASSERT_NO_FATAL_FAILURE(LoadBridge(BridgePath()));
    const SizeCase cases[] = {{24, 16}, {16, 8}, {20, 12}, {12, 4}, {14, 6}, {8, 0},
                              {4, 0},   {0, 0},  {32, 16}, {40, 16}, {0xFFFFFFFF, 16}};
    for (const SizeCase& c : cases) {
        // Twice the table's length, so a write past byte 24 for an oversized size word changes an
        // Untouched byte and fails the comparison.
        unsigned char buffer[BufferSize];
        std::memset(buffer, Untouched, sizeof(buffer));
        std::memcpy(buffer, &c.size, 4);
        std::memcpy(buffer + 4, &ReservedMark, 4);
        init(reinterpret_cast<PaceKitFunctions*>(buffer));

        unsigned char expected[BufferSize];
        std::memset(expected, Untouched, sizeof(expected));
        std::memcpy(expected, &c.size, 4);
        std::memcpy(expected + 4, &ReservedMark, 4);
        std::memcpy(expected + 8, reinterpret_cast<const char*>(&table) + 8, c.bytesFilled);
        EXPECT_EQ(0, std::memcmp(buffer, expected, sizeof(buffer))) << "size word " << c.size;
    }
}

TEST_F(PaceKitInitTest, WholeTableHoldsFourDistinctOperationsOfTheBridge) {
    ASSERT_NO_FATAL_FAILURE(LoadBridge(BridgePath()));
    EXPECT_EQ(table.size, 24u);
    EXPECT_EQ(table.reserved, 0u);
    const void* operations[] = {reinterpret_cast<void*>(table.SdkLogin), reinterpret_cast<void*>(table.SdkSelectGame),
                                reinterpret_cast<void*>(table.SdkStart), reinterpret_cast<void*>(table.SdkStop)};
    HMODULE owner = nullptr;
    std::set<const void*> distinct;
    for (const void* op : operations) {
        ASSERT_NE(op, nullptr);
        // The first flag makes the call read op as an address inside a module, not as a name. The
        // second takes no reference, so there is nothing to release.
        ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                       static_cast<LPCWSTR>(op), &owner));
        EXPECT_EQ(owner, bridge);
        distinct.insert(op);
    }
    EXPECT_EQ(distinct.size(), 4u);

    PaceKitFunctions again = {};
    again.size = 24;
    again.reserved = 7;
    init(&again);
    EXPECT_EQ(again.reserved, 7u);
    EXPECT_EQ(0, std::memcmp(&again.SdkLogin, &table.SdkLogin, 16)) << "a second call gives the same table";
    init(nullptr);  // ignored
}

TEST_F(PaceKitInitTest, ExportTableHoldsOnlyPaceKitInit) {
    ASSERT_NO_FATAL_FAILURE(LoadBridge(BridgePath()));
    const auto* base = reinterpret_cast<const unsigned char*>(bridge);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(dir.VirtualAddress, 0u);
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    // Counting functions as well as names also catches an export that has only an ordinal.
    EXPECT_EQ(exports->NumberOfFunctions, 1u);
    ASSERT_EQ(exports->NumberOfNames, 1u);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + names[0]), "PaceKitInit");
    const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
    EXPECT_EQ(reinterpret_cast<FARPROC>(const_cast<unsigned char*>(base + functions[0])),
              GetProcAddress(bridge, "PaceKitInit"));
    EXPECT_EQ(GetProcAddress(bridge, "_PaceKitInit"), nullptr);
    EXPECT_EQ(GetProcAddress(bridge, "SdkLogin"), nullptr);
}

TEST_F(PaceKitInitTest, LoadingAndInitTouchNoVendorLibrary) {
    VendorScript::View script = VendorScript::View::Open();
    ASSERT_TRUE(script.IsValid());
    // With the folder on the path an early load would succeed and be seen, so the checks below
    // can't pass merely because the library was not found.
    PutOnSearchPath(VendorFolder().c_str());
    ASSERT_NO_FATAL_FAILURE(LoadBridge(BridgePath()));
    EXPECT_FALSE(VendorLoaded());
    EXPECT_TRUE(script.Calls().empty());
}

}  // namespace
