// The kept final answers: found by key, the first answer of a key kept, the
// oldest pushed out at the bound, the old dropped by age; and, against a
// plain model, a long run of adds and drops through a small bound, so that
// the index's runs are broken and mended many times over.
#include "SipInternal_p.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <random>
#include <string>

namespace {

using psip::detail::CompletedAnswers;
using Clock = std::chrono::steady_clock;

TEST(CompletedAnswers, AKeptAnswerIsFoundByItsKeyAndAnAddedAgainKeyKeepsItsFirstAnswer)
{
    CompletedAnswers kept(10);
    const auto t = Clock::now();
    EXPECT_EQ(kept.Find("a"), nullptr);
    kept.Add("a", "answer a", t);
    kept.Add("b", "answer b", t);
    kept.Add("a", "another answer", t);
    ASSERT_NE(kept.Find("a"), nullptr);
    EXPECT_EQ(*kept.Find("a"), "answer a");
    EXPECT_EQ(*kept.Find("b"), "answer b");
    EXPECT_EQ(kept.Find("c"), nullptr);
    EXPECT_EQ(kept.Size(), 2u);
}

TEST(CompletedAnswers, TheBoundPushesOutTheOldestAndAgeDropsTheOldFirst)
{
    CompletedAnswers kept(3);
    const auto t = Clock::now();
    for (int i = 0; i < 4; ++i)
        kept.Add("k" + std::to_string(i), "v" + std::to_string(i), t + std::chrono::seconds(i));
    EXPECT_EQ(kept.Find("k0"), nullptr);
    EXPECT_EQ(*kept.Find("k1"), "v1");
    EXPECT_EQ(*kept.Find("k3"), "v3");
    kept.DropOlderThan(t + std::chrono::seconds(3));
    EXPECT_EQ(kept.Find("k1"), nullptr);
    EXPECT_EQ(kept.Find("k2"), nullptr);
    EXPECT_EQ(*kept.Find("k3"), "v3");
    EXPECT_EQ(kept.Size(), 1u);
    kept.DropOlderThan(t + std::chrono::seconds(60));
    EXPECT_EQ(kept.Size(), 0u);
    EXPECT_EQ(kept.Find("k3"), nullptr);
    kept.Add("k4", "v4", t);
    EXPECT_EQ(*kept.Find("k4"), "v4");
}

TEST(CompletedAnswers, ALongRunOfAddsAndDropsAnswersAsAPlainModelDoes)
{
    constexpr std::size_t kBound = 37;
    CompletedAnswers kept(kBound);
    std::map<std::string, std::string> model;
    std::deque<std::pair<int, std::string>> order; // (second, key), oldest first
    std::mt19937 rng(7);
    const auto t0 = Clock::now();
    int now = 0;
    for (int step = 0; step < 50000; ++step) {
        // Keys from a small range: many repeats, and the index's runs collide.
        const std::string key = "key" + std::to_string(rng() % 200);
        switch (rng() % 8) {
        case 0: {
            ++now;
            const int limit = now - 5;
            kept.DropOlderThan(t0 + std::chrono::seconds(limit));
            while (!order.empty() && order.front().first < limit) {
                model.erase(order.front().second);
                order.pop_front();
            }
            break;
        }
        case 1:
        case 2: {
            const std::string *got = kept.Find(key);
            const auto it = model.find(key);
            ASSERT_EQ(got != nullptr, it != model.end()) << "step " << step << " " << key;
            if (got) {
                ASSERT_EQ(*got, it->second) << "step " << step;
            }
            break;
        }
        default: {
            const std::string answer = "answer " + std::to_string(step);
            kept.Add(key, answer, t0 + std::chrono::seconds(now));
            if (!model.count(key)) {
                if (model.size() >= kBound) {
                    model.erase(order.front().second);
                    order.pop_front();
                }
                model.emplace(key, answer);
                order.emplace_back(now, key);
            }
            break;
        }
        }
        ASSERT_EQ(kept.Size(), model.size()) << "step " << step;
    }
    for (const auto &[key, answer] : model) {
        ASSERT_NE(kept.Find(key), nullptr) << key;
        EXPECT_EQ(*kept.Find(key), answer);
    }
}

} // namespace
