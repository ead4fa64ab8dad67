/*
 * Checks CleanupNetworkProfiles on real registry keys. The fixture removes the trees before and
 * after each test, so a test sees just the keys it creates, and a tree it does not create is
 * missing. Most calls pass a recording function in place of the sleep, which makes the retries
 * visible without waiting for them.
 */
#include "plugin/netmaint/NetworkProfiles.h"

#include <gtest/gtest.h>

#include <vector>

#include "plugin/netmaint/tests/ProfileKeys.h"
#include "plugin/web/tests/JslogReader.h"

namespace {

// A tree the cleanup does not walk; a matching key placed here must survive.
constexpr wchar_t OutsideTree[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkList\\Marlo测试";

class Profiles : public ::testing::Test {
protected:
    // Clears here too, so keys left by an aborted run cannot change the result.
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        ProfileKeys::RemoveTree(NetworkProfilesKey);
        ProfileKeys::RemoveTree(NetworkUnmanagedKey);
        ProfileKeys::RemoveTree(OutsideTree);
    }
    std::vector<DWORD> sleeps;
    // Stores the requested pause and returns at once.
    std::function<void(DWORD)> recordSleep = [this](DWORD ms) { sleeps.push_back(ms); };
};

}  // namespace

// The filter is found anywhere in the description and in any letter case: "Network QUELLAN 2"
// matches "quellan", "quella n" does not.
TEST_F(Profiles, MatchingDescriptionsGoOthersStay) {
    struct Key {
        const wchar_t* tree;
        const wchar_t* name;
        const wchar_t* description;  // null: no "Description" value
        bool removed;
    } keys[] = {
        // Three matches in a row: the index starts again after each deletion.
        {NetworkProfilesKey, L"{0001}", L"quellan", true},
        {NetworkProfilesKey, L"{0002}", L"Network QUELLAN 2", true},
        {NetworkProfilesKey, L"{0003}", L"my QueLLan vpn", true},
        {NetworkProfilesKey, L"{0004}", L"家庭网络", false},
        {NetworkProfilesKey, L"{0005}", nullptr, false},
        {NetworkProfilesKey, L"{0006}", L"quella n", false},
        {NetworkProfilesKey, L"{0007}", L"加速 quellan 连接", true},
        {NetworkUnmanagedKey, L"0100", L"Office", false},
        {NetworkUnmanagedKey, L"0101", L"QUELLAN", true},
        {NetworkUnmanagedKey, L"0102", L"quellan", true},
        {OutsideTree, L"{0008}", L"quellan", false},  // never outside the two trees
        {NetworkProfilesKey, L"{0009}", L"quellan", false},  // has a subkey: cannot be deleted, passed over
    };
    for (const Key& k : keys) ASSERT_TRUE(ProfileKeys::Create(k.tree, k.name, k.description)) << k.name;
    ASSERT_TRUE(ProfileKeys::Create(NetworkProfilesKey, L"{0009}\\inner", nullptr));
    // The log keeps the lines of earlier tests, so only the growth of the counts is compared.
    const size_t profilesLines = JslogCount(L"清理Profiles");
    const size_t unmanagedLines = JslogCount(L"清理Unmanaged");

    EXPECT_EQ(CleanupNetworkProfiles(L"quellan", recordSleep), 0);

    for (const Key& k : keys) EXPECT_EQ(ProfileKeys::Exists(k.tree, k.name), !k.removed) << k.name;
    // Four keys go from the first tree and two from the second, one line each; {0009}, which could
    // not be deleted, adds none.
    EXPECT_EQ(JslogCount(L"清理Profiles"), profilesLines + 4);
    EXPECT_EQ(JslogCount(L"清理Unmanaged"), unmanagedLines + 2);
    // Both trees open at the first try, so no pause is requested.
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(Profiles, AMissingTreeIsRetriedSixTimesASecondApartThenGivenUp) {
    // The prefix has no network-list trees unless a test makes them.
    ASSERT_TRUE(ProfileKeys::Create(NetworkUnmanagedKey, L"0101", L"quellan"));
    EXPECT_EQ(CleanupNetworkProfiles(L"quellan", recordSleep), -1);
    // Six pauses of 1000 ms, one before each retry.
    EXPECT_EQ(sleeps, std::vector<DWORD>(6, 1000));
    EXPECT_TRUE(ProfileKeys::Exists(NetworkUnmanagedKey, L"0101"));  // never reached
}

TEST_F(Profiles, AMissingSecondTreeEndsTheWalkAfterTheFirstWasCleaned) {
    // Profiles is there, Unmanaged is not.
    ASSERT_TRUE(ProfileKeys::Create(NetworkProfilesKey, L"{0001}", L"quellan"));
    EXPECT_EQ(CleanupNetworkProfiles(L"quellan", recordSleep), -1);
    EXPECT_FALSE(ProfileKeys::Exists(NetworkProfilesKey, L"{0001}"));  // deleted before the failure
    // The first tree opened at once, so all six pauses belong to the second.
    EXPECT_EQ(sleeps.size(), 6u);
}

TEST_F(Profiles, EmptyTreesAreWalkedAtOnce) {
    ASSERT_TRUE(ProfileKeys::Create(NetworkProfilesKey, L"{0001}", L"home"));
    ASSERT_TRUE(ProfileKeys::Create(NetworkUnmanagedKey, L"0100", L"office"));
    // Runs with the default sleep, as trees that exist need no retry; the keys in them do not
    // match and stay.
    EXPECT_EQ(CleanupNetworkProfiles(L"quellan"), 0);
    EXPECT_EQ(ProfileKeys::SubkeyCount(NetworkProfilesKey), 1u);
    EXPECT_EQ(ProfileKeys::SubkeyCount(NetworkUnmanagedKey), 1u);
}
