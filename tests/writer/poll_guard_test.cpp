// The poll's one deadline: whatever a wait inside the poll is waiting for, it ends once the
// deadline passes, once a stop signal is pending, or once the connection has brought in more
// than an answer may hold; and a poll that has ended leaves every socket alone.
#include "PollGuard.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <gtest/gtest.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using std::chrono::milliseconds;

struct socketPair {
    int ends[2];
};

socketPair connectedPair() {
    socketPair pair{{-1, -1}};
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair.ends), 0);
    return pair;
}

// Seconds a recv that nothing will ever answer blocked for, and what it returned.
struct blockedRead {
    double seconds;
    ssize_t got;
};

blockedRead readUntilCut(int descriptor) {
    const auto start = pollClock::now();
    char byte = 0;
    const ssize_t got = recv(descriptor, &byte, 1, 0);
    return {std::chrono::duration<double>(pollClock::now() - start).count(), got};
}

TEST(PollGuard, EndsAWaitAtTheDeadlineOrAtAPendingStopSignal) {
    struct caseOf {
        const char* name;
        milliseconds budget;
        bool stopSignal;
        guardCut expected;
        double atLeast;
    };
    // The bounds leave room for sanitizers and emulators; the deadline is never met early.
    for (const caseOf& c : {caseOf{"deadline", milliseconds(300), false, guardCut::deadline, 0.3},
                            caseOf{"stop", milliseconds(20000), true, guardCut::stop, 0.0}}) {
        SCOPED_TRACE(c.name);
        pollGuard guard{};
        ASSERT_TRUE(makeGuard(&guard));
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        sigprocmask(SIG_BLOCK, &usr1, nullptr);
        const socketPair pair = connectedPair();
        startGuard(&guard, c.budget);
        if (c.stopSignal) {
            raise(SIGUSR1);
        }
        const blockedRead read = readUntilCut(pair.ends[0]);
        EXPECT_LE(read.got, 0) << "a cut socket gives nothing more";
        EXPECT_GE(read.seconds, c.atLeast);
        EXPECT_LT(read.seconds, 3.0);
        EXPECT_EQ(cutOf(&guard), c.expected);
        EXPECT_EQ(timeLeft(&guard), pollClock::duration::zero());
        stopGuard(&guard);
        if (c.stopSignal) {
            const timespec none{0, 0};
            EXPECT_EQ(sigtimedwait(&usr1, nullptr, &none), SIGUSR1);
        }
        close(pair.ends[0]);
        close(pair.ends[1]);
        dropGuard(&guard);
    }
}

// A socket only shut down still gives what it had received: a flood of header lines queued
// before the deadline would be parsed for seconds after it.
TEST(PollGuard, WhatASocketHeldIsNotReadAfterTheCut) {
    pollGuard guard{};
    ASSERT_TRUE(makeGuard(&guard));
    const socketPair pair = connectedPair();
    const std::vector<char> held(64 * 1024, 'x');
    ASSERT_EQ(send(pair.ends[1], held.data(), held.size(), 0), static_cast<ssize_t>(held.size()));
    startGuard(&guard, milliseconds(200));
    const auto start = pollClock::now();
    std::size_t read = 0;
    char byte = 0;
    while (recv(pair.ends[0], &byte, 1, 0) == 1 && pollClock::now() - start < milliseconds(5000)) {
        ++read;
        std::this_thread::sleep_for(milliseconds(1));
    }
    EXPECT_EQ(cutOf(&guard), guardCut::deadline);
    EXPECT_LT(read, held.size());
    EXPECT_LT(pollClock::now() - start, milliseconds(3000));
    stopGuard(&guard);
    close(pair.ends[0]);
    close(pair.ends[1]);
    dropGuard(&guard);
}

TEST(PollGuard, EndsAConnectionThatBringsInMoreThanAnAnswerMayHold) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int server = accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);
    tcp_info info{};
    socklen_t infoSize = sizeof info;
    if (getsockopt(client, IPPROTO_TCP, TCP_INFO, &info, &infoSize) != 0 ||
        infoSize < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) {
        // qemu-user, for one: such a flood is then bounded by the deadline alone.
        GTEST_SKIP() << "TCP does not count the bytes a connection brought in here";
    }

    // What came before the request does not count against it.
    const std::vector<char> block(64 * 1024, 'x');
    ASSERT_EQ(send(server, block.data(), block.size(), 0), static_cast<ssize_t>(block.size()));
    std::size_t before = 0;
    while (before < block.size()) {
        before += static_cast<std::size_t>(
            recv(client, std::vector<char>(block.size()).data(), block.size() - before, 0));
    }

    pollGuard guard{};
    ASSERT_TRUE(makeGuard(&guard));
    startGuard(&guard, milliseconds(20000));
    watchConnection(&guard, client);
    std::thread flood([server, &block] {
        while (send(server, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
        }
    });
    std::size_t received = 0;
    std::vector<char> buffer(block.size());
    const auto start = pollClock::now();
    for (ssize_t got = 1; got > 0;) {
        got = recv(client, buffer.data(), buffer.size(), 0);
        received += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    const auto took = pollClock::now() - start;
    flood.join();
    EXPECT_EQ(cutOf(&guard), guardCut::flood);
    EXPECT_LT(took, milliseconds(10000));
    EXPECT_GT(received, largestExchange);
    stopGuard(&guard);
    dropGuard(&guard);
    close(client);
    close(server);
    close(listener);
}

TEST(PollGuard, APollThatEndedLeavesEverySocketAlone) {
    pollGuard guard{};
    ASSERT_TRUE(makeGuard(&guard));
    const socketPair pair = connectedPair();
    startGuard(&guard, milliseconds(100));
    stopGuard(&guard);
    // Past the deadline, and past several ticks had they gone on.
    std::this_thread::sleep_for(milliseconds(400));
    EXPECT_EQ(send(pair.ends[1], "x", 1, MSG_NOSIGNAL), 1);
    char byte = 0;
    EXPECT_EQ(recv(pair.ends[0], &byte, 1, 0), 1);
    EXPECT_EQ(cutOf(&guard), guardCut::none);
    close(pair.ends[0]);
    close(pair.ends[1]);
    dropGuard(&guard);
}

} // namespace
