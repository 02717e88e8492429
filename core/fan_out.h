#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

// Work shared out among threads, the one way the program does so. Share 0 runs on the calling
// thread, each other share on a helper thread of its own where one can be started; a process or
// address-space limit may refuse one, and the shares it would have run then run on the calling
// thread in their turn, so that nothing but the speed changes. The caller takes the shares in
// order with await(); helpers are joined on every way out. The work must not throw.
class FanOut
{
public:
    FanOut(std::size_t shares, std::function<void(std::size_t)> work)
        : m_work(std::move(work)), m_shares(shares)
    {
        try {
            m_helpers.reserve(shares > 0 ? shares - 1 : 0);
            for (std::size_t share = 1; share < shares; ++share)
                m_helpers.emplace_back([this, share] { m_work(share); });
        } catch (const std::system_error &) {
        } catch (const std::bad_alloc &) { }
    }
    FanOut(const FanOut &) = delete;
    FanOut &operator=(const FanOut &) = delete;
    ~FanOut()
    {
        for (std::jthread &helper : m_helpers) {
            if (helper.joinable())
                helper.join();
        }
    }

    // Returns once share is done: run here if no helper took it.
    void await(std::size_t share)
    {
        if (share == 0 || share > m_helpers.size())
            m_work(share);
        else
            m_helpers[share - 1].join();
    }
    std::size_t shares() const { return m_shares; }

private:
    std::function<void(std::size_t)> m_work;
    std::size_t m_shares;
    std::vector<std::jthread> m_helpers; // for shares 1, 2, ... as far as they started
};
