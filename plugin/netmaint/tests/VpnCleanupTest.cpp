/*
 * Leads CleanupVpnConnections through scripted remote-access answers while the profile keys are
 * real registry keys. The fixture puts one matching key in each tree, so their absence afterwards
 * shows that the cleanup got as far as its last step. What happened before that is read from the
 * fake's journal, the returned code and the log.
 */
#include "plugin/netmaint/VpnCleanup.h"

#include <gtest/gtest.h>

#include "plugin/netmaint/tests/FakeRemoteAccess.h"
#include "plugin/netmaint/tests/ProfileKeys.h"
#include "plugin/web/tests/JslogReader.h"

namespace {

class VpnCleanup : public ::testing::Test {
protected:
    // Both trees have to exist: for a missing one CleanupNetworkProfiles would pause and retry
    // before giving up.
    void SetUp() override {
        ProfileKeys::RemoveTree(NetworkProfilesKey);
        ProfileKeys::RemoveTree(NetworkUnmanagedKey);
        ASSERT_TRUE(ProfileKeys::Create(NetworkProfilesKey, L"{A1}", L"quellan"));
        ASSERT_TRUE(ProfileKeys::Create(NetworkUnmanagedKey, L"0101", L"quellan"));
    }
    void TearDown() override {
        ProfileKeys::RemoveTree(NetworkProfilesKey);
        ProfileKeys::RemoveTree(NetworkUnmanagedKey);
    }
    // True only when the keys of both trees are gone.
    bool ProfilesCleaned() {
        return !ProfileKeys::Exists(NetworkProfilesKey, L"{A1}") && !ProfileKeys::Exists(NetworkUnmanagedKey, L"0101");
    }
    FakeRemoteAccess ras;
};

}  // namespace

TEST_F(VpnCleanup, NothingUpCleansNothingNotEvenTheProfiles) {
    const size_t before = JslogCount(L"清理vpn设置");
    EXPECT_EQ(CleanupVpnConnections(ras), 0u);
    // The size query answers 0 instead of ERROR_BUFFER_TOO_SMALL, so there is no second
    // enumeration and no walk.
    EXPECT_EQ(ras.enumCalls, 1);
    EXPECT_TRUE(ras.hungUp.empty());
    EXPECT_TRUE(ProfileKeys::Exists(NetworkProfilesKey, L"{A1}"));
    EXPECT_EQ(JslogCount(L"清理vpn设置"), before + 1);
}

TEST_F(VpnCleanup, AnEnumerationErrorOtherThanBufferTooSmallIsReturned) {
    ras.connections = {{L"quellan"}};
    // A connection is up, but the forced error replaces the usual request for a larger buffer, and
    // the cleanup returns it unchanged.
    ras.firstEnumResult = ERROR_INVALID_PARAMETER;
    EXPECT_EQ(CleanupVpnConnections(ras), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(ras.enumCalls, 1);
    EXPECT_TRUE(ras.hungUp.empty());
    EXPECT_TRUE(ProfileKeys::Exists(NetworkProfilesKey, L"{A1}"));
}

TEST_F(VpnCleanup, EveryConnectionHungUpOnlyTheDialersEntryDeleted) {
    // Hanging up ignores the name, but deleting compares it exactly: "Quellan" is disconnected and
    // its entry kept.
    ras.connections = {{L"quellan"}, {L"Office VPN"}, {L"Quellan"}};
    const size_t deletedLines = JslogCount(L"删除 quellan");
    EXPECT_EQ(CleanupVpnConnections(ras), 0u);
    EXPECT_EQ(ras.enumCalls, 2);
    // The enumeration reads the structure size from the first entry, so it must be set before the
    // second call.
    EXPECT_EQ(ras.firstEntrySize, sizeof(RASCONNW));
    // The buffer has exactly the size the first call asked for, three entries.
    EXPECT_EQ(ras.bufferBytes, 3 * sizeof(RASCONNW));
    EXPECT_EQ(ras.hungUp, (std::vector<std::wstring>{L"quellan", L"Office VPN", L"Quellan"}));
    EXPECT_EQ(ras.deleted, std::vector<std::wstring>{L"quellan"});
    EXPECT_TRUE(ras.phoneBookWasDefault);
    EXPECT_TRUE(JslogContains(L"断开 quellan 链接"));
    EXPECT_TRUE(JslogContains(L"断开 Office VPN 链接"));
    EXPECT_TRUE(JslogContains(L"断开 Quellan 链接"));
    EXPECT_EQ(JslogCount(L"删除 quellan"), deletedLines + 1);
    EXPECT_EQ(JslogCount(L"删除 Quellan"), 0u);
    EXPECT_TRUE(ProfilesCleaned());
}

TEST_F(VpnCleanup, AHangUpErrorIsLoggedAndTheEntryStillDeleted) {
    // ERROR_INVALID_HANDLE is the 6 in the log line. The returned code is not checked here: the
    // successful delete replaces the 6 with 0.
    ras.connections = {{L"quellan", ERROR_INVALID_HANDLE}, {L"other"}};
    const std::wstring line = L"RasHangUp failed with error 6";
    const size_t before = JslogCount(line);
    CleanupVpnConnections(ras);
    EXPECT_EQ(JslogCount(line), before + 1);
    EXPECT_EQ(ras.hungUp.size(), 2u);
    EXPECT_EQ(ras.deleted, std::vector<std::wstring>{L"quellan"});
    EXPECT_TRUE(ProfilesCleaned());
}

// Each delete and each failed hang-up overwrites the result, while a successful hang-up leaves it
// alone. First the delete error comes last and is returned; then the delete gives 0, but the
// failed hang-up of "x" follows and its error is returned.
TEST_F(VpnCleanup, TheLastResultIsReturned) {
    ras.connections = {{L"quellan"}};
    ras.deleteResult = ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    EXPECT_EQ(CleanupVpnConnections(ras), static_cast<DWORD>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
    ras.deleteResult = 0;
    ras.connections = {{L"quellan"}, {L"x", ERROR_INVALID_HANDLE}};
    EXPECT_EQ(CleanupVpnConnections(ras), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(VpnCleanup, AFailedSecondEnumerationStillCleansTheProfiles) {
    ras.connections = {{L"quellan"}};
    // The first enumeration still asks for a buffer and the one into it fails. That skips the
    // walk, but the profile cleanup stands after it and runs anyway.
    ras.secondEnumResult = ERROR_INVALID_SIZE;
    EXPECT_EQ(CleanupVpnConnections(ras), static_cast<DWORD>(ERROR_INVALID_SIZE));
    EXPECT_TRUE(ras.hungUp.empty());
    EXPECT_TRUE(ProfilesCleaned());
}

TEST_F(VpnCleanup, AFailureThatThrowsEndsItWithItsLine) {
    ras.connections = {{L"quellan"}, {L"Office VPN"}};
    // The first hang-up throws, so the second connection, the delete and the profiles are not
    // reached; the exception becomes a log line and a returned code.
    ras.hangUpThrows = true;
    const size_t before = JslogCount(L"error....");
    EXPECT_EQ(CleanupVpnConnections(ras), static_cast<DWORD>(ERROR_INTERNAL_ERROR));
    EXPECT_EQ(JslogCount(L"error...."), before + 1);
    EXPECT_TRUE(ras.deleted.empty());
    EXPECT_TRUE(ProfileKeys::Exists(NetworkProfilesKey, L"{A1}"));  // ended before the profiles
}

// Needs no fixture: with nothing up the profile keys are not touched.
TEST(SystemRemoteAccess, WinesAnswersWithNothingUp) {
    // Wine's remote access reports no connection: the cleanup stops after the first question.
    EXPECT_EQ(CleanupVpnConnections(SystemRemoteAccessInstance()), 0u);
}
