/*
 * Tests order, closing and waking, first on one thread and then with a receiver that may block
 * while other threads send or leave. Some ends are dropped early by moving them into a short-lived
 * local, since a structured binding itself lasts to the end of its scope.
 */
#include "platform/channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(Channel, ValuesComeOutInTheOrderTheyWentIn) {
    auto [tx, rx] = make_channel<std::string>();
    EXPECT_FALSE(rx.try_receive().has_value());
    for (const char* s : {"a", "b", "c"}) EXPECT_TRUE(tx.send(s));
    EXPECT_EQ(rx.try_receive(), "a");
    EXPECT_EQ(rx.receive(), "b");
    EXPECT_EQ(rx.try_receive(), "c");
    EXPECT_FALSE(rx.try_receive().has_value());
    EXPECT_FALSE(rx.closed());
}

TEST(Channel, ClosedOnceEverySenderIsGoneAndTheQueueIsDrained) {
    auto [tx, rx] = make_channel<int>();
    // Held by pointer so that reset() can end this sender at a chosen moment.
    auto copy = std::make_unique<Sender<int>>(tx);
    EXPECT_TRUE(copy->send(1));
    { Sender<int> gone = std::move(tx); }
    EXPECT_FALSE(rx.closed()) << "a copy of the sender is still there";
    copy.reset();
    EXPECT_FALSE(rx.closed()) << "a value is still queued";
    EXPECT_EQ(rx.receive(), 1);
    EXPECT_TRUE(rx.closed());
    EXPECT_FALSE(rx.try_receive().has_value());
    EXPECT_FALSE(rx.receive().has_value()) << "a closed channel does not block";
}

TEST(Channel, SendingFailsOnceTheReceiverIsGone) {
    auto [tx, rx] = make_channel<std::unique_ptr<int>>();
    EXPECT_TRUE(tx.send(std::make_unique<int>(1)));
    { Receiver<std::unique_ptr<int>> gone = std::move(rx); }
    // The receiver's end closed the channel to senders although the first value was never taken.
    EXPECT_FALSE(tx.send(std::make_unique<int>(2)));
}

TEST(Channel, BlockingReceiveWakesWhenTheLastSenderLeaves) {
    auto [tx, rx] = make_channel<int>();
    std::thread leaver([sender = std::move(tx)]() mutable {
        // Gives the main thread time to block in receive() first; the expected result is the same
        // if it has not.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Sender<int> last = std::move(sender);
    });
    EXPECT_FALSE(rx.receive().has_value());
    EXPECT_TRUE(rx.closed());
    leaver.join();
}

TEST(Channel, EveryValueOfEveryProducerArrivesOnceAndInItsProducersOrder) {
    constexpr int kPerProducer = 2000;
    for (int producers : {1, 2, 8}) {
        SCOPED_TRACE(producers);
        auto [tx, rx] = make_channel<std::pair<int, int>>();
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p) {
            // Copying tx raises the sender count before the thread starts. The original is dropped
            // after the loop, because receive() below would otherwise wait for ever once the
            // values are taken.
            threads.emplace_back([p, sender = tx] {
                for (int i = 0; i < kPerProducer; ++i) ASSERT_TRUE(sender.send({p, i}));
            });
        }
        { Sender<std::pair<int, int>> own = std::move(tx); }
        std::vector<int> next(producers, 0);
        int received = 0;
        while (auto value = rx.receive()) {
            const auto [p, i] = *value;
            // Producers may interleave, but the numbers of each must come without gap or repeat:
            // after 0 and 1 from one producer, only 2 is accepted from it.
            ASSERT_EQ(i, next[p]) << "producer " << p;
            ++next[p];
            ++received;
        }
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(received, producers * kPerProducer);
        EXPECT_TRUE(rx.closed());
    }
}

}  // namespace
}  // namespace platform
