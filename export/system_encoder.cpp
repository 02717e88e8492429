#include "system_encoder.h"

#if defined(Q_OS_WIN)
#    include <windows.h>

#    include <algorithm>
#    include <climits>
#endif

#if !defined(Q_OS_WIN)

SystemEncoder::SystemEncoder() : m_encoder(QStringConverter::System)
{
    const QByteArray name = QByteArray(m_encoder.name()).toLower();
    m_latin1Unchanged = name == "iso-8859-1" || name == "latin1";
}

qsizetype SystemEncoder::requiredSpace(qsizetype characters) const
{
    return m_encoder.requiredSpace(characters);
}

char *SystemEncoder::appendToBuffer(char *out, QStringView text)
{
    return m_encoder.appendToBuffer(out, text);
}

QByteArray SystemEncoder::encode(QStringView text)
{
    return m_encoder.encode(text);
}

bool SystemEncoder::replacedCharacters() const
{
    return m_encoder.hasError();
}

#else

namespace {

constexpr unsigned Latin1CodePage = 28591;

// Pieces short enough for the int lengths of the Windows calls.
constexpr qsizetype PieceCharacters = qsizetype(1) << 20;

} // namespace

SystemEncoder::SystemEncoder() : SystemEncoder(GetACP()) { }

SystemEncoder::SystemEncoder(unsigned codePage)
    : m_encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless)
{
    // UTF-8 is Qt's own: it has a form for every character and replaces lone surrogates
    // exactly as on Linux.
    if (codePage == CP_UTF8)
        return;
    m_codePage = codePage;
    m_latin1Unchanged = codePage == Latin1CodePage;
    CPINFO info;
    if (GetCPInfo(codePage, &info)) {
        m_maxCharSize = std::max(1u, info.MaxCharSize);
        m_defaultCharSize = info.DefaultChar[1] == 0 ? 1 : 2;
    } else {
        m_maxCharSize = 4;
    }
}

qsizetype SystemEncoder::requiredSpace(qsizetype characters) const
{
    if (m_codePage == 0)
        return m_encoder.requiredSpace(characters);
    return characters * qsizetype(m_maxCharSize);
}

char *SystemEncoder::appendToBuffer(char *out, QStringView text)
{
    if (m_codePage == 0)
        return m_encoder.appendToBuffer(out, text);
    // Windows writes one replacement for each half of a pair it has no form for: a pair is
    // encoded on its own, so that a character is one replacement, as on Linux.
    qsizetype start = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate()) {
            out = appendPiece(out, text.sliced(start, i - start));
            const bool replacedBefore = m_replaced;
            m_replaced = false;
            char *const pair = out;
            out = appendPiece(out, text.sliced(i, 2));
            if (m_replaced)
                out = pair + std::min<qsizetype>(out - pair, m_defaultCharSize);
            m_replaced = m_replaced || replacedBefore;
            start = ++i + 1;
        }
    }
    return appendPiece(out, text.sliced(start));
}

char *SystemEncoder::appendPiece(char *out, QStringView text)
{
    while (!text.isEmpty()) {
        qsizetype length = std::min(text.size(), PieceCharacters);
        // A surrogate pair stays in one piece.
        if (length < text.size() && text.at(length - 1).isHighSurrogate())
            --length;
        const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
        const int room = int(std::min(requiredSpace(length), qsizetype(INT_MAX)));
        BOOL usedDefault = FALSE;
        int written = 0;
        if (m_noBestFit) {
            written = WideCharToMultiByte(m_codePage, WC_NO_BEST_FIT_CHARS, wide, int(length), out,
                                          room, nullptr, &usedDefault);
            if (written == 0 && GetLastError() == ERROR_INVALID_FLAGS)
                m_noBestFit = false;
        }
        if (!m_noBestFit)
            written =
                WideCharToMultiByte(m_codePage, 0, wide, int(length), out, room, nullptr, nullptr);
        m_replaced = m_replaced || usedDefault;
        out += written;
        text = text.sliced(length);
    }
    return out;
}

QByteArray SystemEncoder::encode(QStringView text)
{
    if (m_codePage == 0)
        return m_encoder.encode(text);
    QByteArray bytes(requiredSpace(text.size()), Qt::Uninitialized);
    const char *end = appendToBuffer(bytes.data(), text);
    bytes.truncate(end - bytes.constData());
    return bytes;
}

bool SystemEncoder::replacedCharacters() const
{
    return m_codePage == 0 ? m_encoder.hasError() : m_replaced;
}

#endif
