#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <new>
#include <vector>

// Work shared out among threads, the one way the program does so. Share 0 runs on the calling
// thread, each other share on a helper thread of its own where one can be started; a process or
// address-space limit may refuse one, and the shares it would have run then run on the calling
// thread in their turn, so that nothing but the speed changes. The caller takes the shares in
// order with await(); helpers are joined on every way out. The work must not throw.
//
// The helpers are POSIX threads, started with nothing to allocate or free on them: a
// std::thread frees its start state on the new thread, and that first free gives the thread a
// malloc arena of its own, 64 MiB of address space that an address-space limit counts, for
// every helper that overlaps another. Work that allocates nothing then costs no arena at all.
class FanOut
{
public:
    FanOut(std::size_t shares, std::function<void(std::size_t)> work)
        : m_work(std::move(work)), m_shares(shares)
    {
        try {
            // Reserved first: a helper keeps the address of its entry.
            m_helpers.reserve(shares > 0 ? shares - 1 : 0);
        } catch (const std::bad_alloc &) {
            return;
        }
        for (std::size_t share = 1; share < shares; ++share) {
            Helper &helper = m_helpers.emplace_back(Helper{this, share, {}, false});
            helper.running = pthread_create(&helper.thread, nullptr, &runHelper, &helper) == 0;
            if (!helper.running) {
                m_helpers.pop_back();
                break;
            }
        }
    }
    FanOut(const FanOut &) = delete;
    FanOut &operator=(const FanOut &) = delete;
    ~FanOut()
    {
        for (Helper &helper : m_helpers)
            join(helper);
    }

    // Returns once share is done: run here if no helper took it.
    void await(std::size_t share)
    {
        if (share == 0 || share > m_helpers.size())
            m_work(share);
        else
            join(m_helpers[share - 1]);
    }
    std::size_t shares() const { return m_shares; }

private:
    struct Helper
    {
        FanOut *owner;
        std::size_t share;
        pthread_t thread;
        bool running;
    };
    static void *runHelper(void *data)
    {
        const Helper &helper = *static_cast<const Helper *>(data);
        helper.owner->m_work(helper.share);
        return nullptr;
    }
    static void join(Helper &helper)
    {
        if (helper.running) {
            pthread_join(helper.thread, nullptr);
            helper.running = false;
        }
    }

    std::function<void(std::size_t)> m_work;
    std::size_t m_shares;
    std::vector<Helper> m_helpers; // for shares 1, 2, ... as far as they started
};
