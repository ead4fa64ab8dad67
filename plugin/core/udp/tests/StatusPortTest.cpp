// The status channel on its own port, 23537.
#include <winsock2.h>

#include "plugin/core/udp/DialerStatusChannel.h"

#include <gtest/gtest.h>

#include "plugin/core/udp/tests/StatusRecorder.h"
#include "plugin/core/udp/tests/WinsockTest.h"
#include "plugin/web/tests/JslogReader.h"

TEST_F(Winsock, APortAlreadyTakenIsLoggedAndTheProgramGoesOn) {
    SOCKET taken = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(DialerStatusPort);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << WSAGetLastError();

    const std::wstring line = L"UDP服务启动失败: 端口 23537 已被占用 (错误 10048), 收不到拨号程序的状态";
    const size_t before = JslogCount(line);
    StatusRecorder host;
    {
        DialerStatusChannel channel(host, host.queue.Poster());
        EXPECT_FALSE(channel.Start());
        EXPECT_FALSE(channel.IsRunning());
        channel.Stop();
    }
    EXPECT_EQ(JslogCount(line), before + 1);
    closesocket(taken);

    // Once the port is free the channel starts and hears a state from loopback.
    DialerStatusChannel channel(host, host.queue.Poster());
    ASSERT_TRUE(channel.Start());
    SOCKET dialer = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const char state[] = {2, 1, 2};
    sendto(dialer, state, 3, 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    const std::vector<StatusRecorder::Entry> expected = {{1, 2, L""}};
    EXPECT_EQ(host.WaitFor(1), expected);
    closesocket(dialer);
}

TEST_F(Winsock, ADatagramFromThisMachinesOwnAddressCounts) {
    std::vector<ULONG> addresses = LocalAddresses::SystemAddresses();
    ULONG own = 0;
    for (ULONG a : addresses)
        if ((ntohl(a) >> 24) != 127) own = a;
    if (own == 0) GTEST_SKIP() << "no address besides loopback";
    StatusRecorder host;
    DialerStatusChannel channel(host, host.queue.Poster());
    ASSERT_TRUE(channel.Start());
    SOCKET dialer = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = own;
    ASSERT_EQ(bind(dialer, reinterpret_cast<sockaddr*>(&from), sizeof(from)), 0);
    sockaddr_in to = from;
    to.sin_port = htons(DialerStatusPort);
    const char state[] = {2, 1, 1};
    sendto(dialer, state, 3, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    const std::vector<StatusRecorder::Entry> expected = {{1, 1, L""}};
    EXPECT_EQ(host.WaitFor(1), expected);
    closesocket(dialer);
}
