#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Reads typed values off the fuzzer's bytes; past the end everything reads as zero.
class FuzzInput
{
public:
    FuzzInput(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) { }

    template<typename T>
    T take()
    {
        T value{};
        const std::size_t count = std::min(sizeof(T), m_size - m_used);
        std::memcpy(&value, m_data + m_used, count);
        m_used += count;
        return value;
    }

    // A number from 0 to bound - 1.
    unsigned takeBelow(unsigned bound) { return bound == 0 ? 0 : take<std::uint8_t>() % bound; }

    // Up to maximumPieces of the given pieces, picked one after the other.
    template<std::size_t Count>
    QString takePieces(const char16_t *const (&pieces)[Count], unsigned maximumPieces)
    {
        QString text;
        const unsigned taken = takeBelow(maximumPieces + 1);
        for (unsigned i = 0; i < taken; ++i)
            text += QString::fromUtf16(pieces[takeBelow(unsigned(Count))]);
        return text;
    }

    // The rest of the bytes as UTF-16 text, lone surrogates and all.
    QString restAsText()
    {
        const std::size_t count = (m_size - m_used) / 2;
        QString text(qsizetype(count), Qt::Uninitialized);
        std::memcpy(text.data(), m_data + m_used, count * 2);
        m_used = m_size;
        return text;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_used = 0;
};
