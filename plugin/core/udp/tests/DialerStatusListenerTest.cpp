#include <winsock2.h>
#include <ws2tcpip.h>

#include "plugin/core/udp/DialerStatusListener.h"

#include <gtest/gtest.h>

#include <atomic>

#include "plugin/core/udp/tests/StatusRecorder.h"
#include "plugin/core/udp/tests/WinsockTest.h"
#include "tests/support/DialerDatagramFixture.h"

namespace {

const UdpMaskBytes Mask = {DialerDatagramFixture::Mask[0], DialerDatagramFixture::Mask[1], DialerDatagramFixture::Mask[2],
                          DialerDatagramFixture::Mask[3]};

// A dialer's socket: sends to the server's port from an address of this machine.
class Sender {
public:
    explicit Sender(uint16_t port, const char* from = "127.0.0.1") {
        socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof(local));
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        inet_pton(AF_INET, from, &to_.sin_addr);
        DWORD timeout = 20;  // short: Receive pumps the owner's queue between tries
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    }
    ~Sender() { closesocket(socket_); }
    void Send(const std::vector<uint8_t>& bytes) {
        sendto(socket_, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
               reinterpret_cast<const sockaddr*>(&to_), sizeof(to_));
    }
    // A reply, while the owner's thread (this one) handles the datagrams; empty after 2 s.
    std::vector<uint8_t> Receive(StatusRecorder& owner) {
        std::vector<uint8_t> buffer(1024);
        const ULONGLONG until = GetTickCount64() + 2000;
        do {
            owner.Pump();
            const int n = recv(socket_, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
            if (n > 0) {
                buffer.resize(static_cast<size_t>(n));
                return buffer;
            }
        } while (GetTickCount64() < until);
        return {};
    }

private:
    SOCKET socket_ = INVALID_SOCKET;
    sockaddr_in to_{};
};

class Listener : public Winsock {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start("0.0.0.0", 0)) << server.LastError(); }

    StatusRecorder host;
    std::atomic<bool> senderIsLocal{true};
    DialerStatusListener listener{host, [this](uint32_t) { return senderIsLocal.load(); }, Mask};
    UdpServer server{listener, host.queue.Poster()};
};

using Entry = StatusRecorder::Entry;

}  // namespace

TEST_F(Listener, EveryTypeInOrder) {
    Sender dialer(server.Port());
    dialer.Send({2, 1, 1});
    dialer.Send({2, 1, 2});
    dialer.Send({3, 6, 'o', 0, 'k', 0, '!', 0});
    dialer.Send({4, 1, 130});
    dialer.Send({2, 1, 3});  // passed on: the display logs values it does not know
    const std::vector<Entry> expected = {{1, 1, L""}, {1, 2, L""}, {2, 0, L"ok!"}, {3, 130, L""}, {1, 3, L""}};
    EXPECT_EQ(host.WaitFor(expected.size()), expected);
}

TEST_F(Listener, TimeQueryAnsweredToTheSenderByteForByte) {
    Sender dialer(server.Port());
    host.remaining = 3600;
    dialer.Send({1, 0});
    const std::vector<uint8_t> reply = dialer.Receive(host);
    ASSERT_EQ(reply.size(), 256u);
    const TimeReply expected = BuildTimeReply(3600, Mask);
    EXPECT_TRUE(std::equal(reply.begin(), reply.end(), expected.begin()));
    EXPECT_EQ(reply[0], 1 ^ 0x5A);
    EXPECT_EQ(reply[2], 0x10 ^ 0x96);
    EXPECT_EQ(reply[3], 0x0E ^ 0xE1);
    EXPECT_EQ(reply[4], 0);
    // A second dialer socket gets its own answer, the first nothing more.
    Sender other(server.Port());
    host.remaining = 7;
    other.Send({1, 0});
    const std::vector<uint8_t> second = other.Receive(host);
    uint32_t seconds = 0;
    ASSERT_TRUE(ReadTimeReply(second.data(), second.size(), Mask, seconds));
    EXPECT_EQ(seconds, 7u);
    EXPECT_TRUE(host.WaitFor(1, 100).empty());
}

// The channel's fixture, as the dialer's side writes it down: every datagram read as it says,
// every time reply answered with exactly its bytes.
TEST_F(Listener, TheChannelFixtureByteForByte) {
    Sender dialer(server.Port());
    std::vector<Entry> expected;
    for (const auto& d : DialerDatagramFixture::Datagrams()) {
        if (d.type == 1) continue;  // answered, not handed on: below
        dialer.Send(d.bytes);
        expected.push_back({d.type - 1, d.type == 3 ? 0 : d.value, d.text});
        ASSERT_EQ(host.WaitFor(expected.size()), expected) << d.what;
    }
    const std::vector<uint8_t> query = DialerDatagramFixture::Datagrams().front().bytes;
    for (const auto& c : DialerDatagramFixture::TimeReplies) {
        host.remaining = c.seconds;
        dialer.Send(query);
        EXPECT_EQ(dialer.Receive(host), DialerDatagramFixture::TimeReplyBytes(c)) << c.seconds;
    }
}

TEST_F(Listener, ShortAndMalformedDatagramsAreIgnored) {
    Sender dialer(server.Port());
    const std::vector<std::vector<uint8_t>> ignored = {
        {2},        // one byte
        {2, 1},     // state without its value
        {4, 1},     // round trip without its value
        {3},        // text without its length
        {1},        // query without its length
        {9, 1, 1},  // unknown type
        {0, 0, 0},
        {},         // empty
    };
    for (const auto& datagram : ignored) dialer.Send(datagram);
    dialer.Send({2, 1, 2});  // the marker: everything before it has been handled
    const std::vector<Entry> expected = {{1, 2, L""}};
    EXPECT_EQ(host.WaitFor(1), expected);
    Sleep(200);
    EXPECT_EQ(host.WaitFor(2, 0), expected);
    dialer.Send({1});  // a one-byte query gets no reply
    EXPECT_TRUE(dialer.Receive(host).empty());
}

TEST_F(Listener, TextLengthsAreClippedToWhatArrived) {
    Sender dialer(server.Port());
    dialer.Send({3, 200, 'a', 0, 'b', 0});          // claims 200 bytes, 4 arrived
    dialer.Send({3, 3, 'x', 0, 'y', 0x5B});         // odd length: the last character keeps its low byte
    dialer.Send({3, 0});                            // an empty text
    std::vector<uint8_t> longest = {3, 255};
    for (int i = 0; i < 150; ++i) longest.insert(longest.end(), {'Z', 0});
    dialer.Send(longest);                           // more than 255 bytes after the header
    const std::vector<Entry> expected = {{2, 0, L"ab"}, {2, 0, L"xy"}, {2, 0, L""}, {2, 0, std::wstring(128, L'Z')}};
    EXPECT_EQ(host.WaitFor(expected.size()), expected);
}

TEST_F(Listener, SendersOutsideThisMachineAreIgnored) {
    Sender dialer(server.Port());
    senderIsLocal = false;
    dialer.Send({2, 1, 2});
    dialer.Send({3, 2, 'x', 0});
    dialer.Send({1, 0});
    EXPECT_TRUE(dialer.Receive(host).empty());  // not even the time query is answered
    senderIsLocal = true;
    dialer.Send({2, 1, 0});
    const std::vector<Entry> expected = {{1, 0, L""}};
    EXPECT_EQ(host.WaitFor(2, 1000), expected);
}

TEST_F(Listener, OneConnectionIdPerEndpoint) {
    struct IdListener : IUdpServerListener {
        int OnReceive(UdpServer&, UdpConnectionId id, const uint8_t*, int) override {
            ids.push_back(id);
            return 0;
        }
        std::vector<UdpConnectionId> ids;
    } ids;
    UdpServer own(ids, host.queue.Poster());
    ASSERT_TRUE(own.Start("127.0.0.1", 0));
    Sender a(own.Port()), b(own.Port());
    a.Send({1});
    host.queue.PumpFor(50);
    b.Send({1});
    host.queue.PumpFor(50);
    a.Send({1});
    for (int i = 0; i < 100 && ids.ids.size() < 3; ++i) host.queue.PumpFor(20);
    ASSERT_EQ(ids.ids.size(), 3u);
    EXPECT_NE(ids.ids[0], ids.ids[1]);
    EXPECT_EQ(ids.ids[0], ids.ids[2]);
    UdpEndpoint remote;
    ASSERT_TRUE(own.RemoteAddress(ids.ids[0], remote));
    EXPECT_EQ(remote.address, htonl(INADDR_LOOPBACK));
    EXPECT_NE(remote.port, 0);
    EXPECT_FALSE(own.RemoteAddress(9999, remote));
    const uint8_t byte = 1;
    EXPECT_FALSE(own.Send(9999, &byte, 1));
}

// Every new source port is a new endpoint; the server remembers only the recent ones, so
// senders that come and go (or a host spraying datagrams) cannot grow it for ever.
TEST_F(Listener, EndpointTableStaysBounded) {
    struct CountingListener : IUdpServerListener {
        int OnReceive(UdpServer& server, UdpConnectionId id, const uint8_t*, int) override {
            UdpEndpoint endpoint;
            if (server.RemoteAddress(id, endpoint)) ++known;  // the datagram being handled is always known
            ++received;
            return 0;
        }
        int received = 0, known = 0;
    } counting;
    UdpServer own(counting, host.queue.Poster());
    ASSERT_TRUE(own.Start("127.0.0.1", 0));
    const int senders = static_cast<int>(UdpServer::MaxEndpoints) * 3;
    for (int i = 0; i < senders; ++i) {
        Sender once(own.Port());
        once.Send({2, 1, 2});
    }
    for (int i = 0; i < 200 && counting.received < senders; ++i) host.queue.PumpFor(20);
    EXPECT_EQ(counting.received, senders);
    EXPECT_EQ(counting.known, senders);
    EXPECT_EQ(own.EndpointCount(), UdpServer::MaxEndpoints);
    // A sender seen lately still gets its replies.
    Sender last(own.Port());
    last.Send({1});
    for (int i = 0; i < 100 && counting.received < senders + 1; ++i) host.queue.PumpFor(20);
    EXPECT_EQ(own.EndpointCount(), UdpServer::MaxEndpoints);
}

// The listener runs on the thread that owns the server, never on the receiving worker; what
// the worker received but the owner had not yet handled when it stopped is dropped.
TEST_F(Winsock, TheListenerRunsOnTheOwnersThreadAndNothingRunsAfterTheStop) {
    struct ThreadRecorder : StatusRecorder {
        std::vector<DWORD> threads;
        void OnConnectionState(int value) override {
            threads.push_back(GetCurrentThreadId());
            StatusRecorder::OnConnectionState(value);
        }
    } host;
    DialerStatusListener listener(host, [](uint32_t) { return true; }, Mask);
    UdpServer server(listener, host.queue.Poster());
    ASSERT_TRUE(server.Start("127.0.0.1", 0));
    Sender dialer(server.Port());
    dialer.Send({2, 1, 2});
    ASSERT_EQ(host.WaitFor(1).size(), 1u);
    EXPECT_EQ(host.threads, std::vector<DWORD>{GetCurrentThreadId()});

    dialer.Send({2, 1, 0});
    dialer.Send({1, 0});
    Sleep(300);  // received and queued, not handled: nobody pumped
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(server.Stop());
    EXPECT_LT(GetTickCount64() - start, 3000u);
    EXPECT_FALSE(server.IsRunning());
    EXPECT_EQ(host.WaitFor(2, 200).size(), 1u);
    EXPECT_TRUE(dialer.Receive(host).empty());  // the time query was never answered
}

TEST_F(Winsock, ABadBindAddressIsAFailureNotACrash) {
    StatusRecorder host;
    DialerStatusListener listener(host, [](uint32_t) { return true; }, Mask);
    UdpServer server(listener, host.queue.Poster());
    EXPECT_FALSE(server.Start("not an address", 0));
    EXPECT_FALSE(server.IsRunning());
    server.Stop();
}
