#include "system_encoder.h"

#include <QCoreApplication>
#include <QStringDecoder>

#if defined(Q_OS_WIN)
#    include <windows.h>

#    include <algorithm>
#    include <climits>
#endif

namespace {

// What Qt's encoder of this name writes for a character it has no form for, read back as text.
QString qtReplacement(const char *name)
{
    QStringEncoder probe(name, QStringConverter::Flag::Stateless);
    const QChar loneSurrogate(0xd800);
    QStringDecoder decoder(name, QStringConverter::Flag::Stateless);
    return decoder.decode(probe.encode(QStringView(&loneSurrogate, 1)));
}

// The name users know Qt's encoder by. Qt calls the system's encoding "Locale"; where that
// writes UTF-8, as on Linux, it is named so.
QString qtEncodingName(const char *name)
{
    if (qstrcmp(name, "Locale") == 0) {
        QStringEncoder probe(QStringConverter::System, QStringConverter::Flag::Stateless);
        const QByteArray written = probe.encode(u"\u00e9\u4e00");
        if (written == "\xc3\xa9\xe4\xb8\x80")
            return QStringLiteral("UTF-8");
    }
    return QString::fromLatin1(name);
}

} // namespace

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

CharacterReplacement SystemEncoder::replacedCharacters() const
{
    return {m_encoder.invalidCharacters(), qtEncodingName(m_encoder.name()),
            qtReplacement(m_encoder.name())};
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
        const auto *defaultChar = reinterpret_cast<const char *>(info.DefaultChar);
        m_defaultChar = QByteArray(defaultChar, info.DefaultChar[1] == 0 ? 1 : 2);
    } else {
        m_maxCharSize = 4;
    }
    wchar_t itself = 0;
    MultiByteToWideChar(codePage, 0, m_defaultChar.constData(), 1, &itself, 1);
    m_defaultCharacter = QChar(char16_t(itself));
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
            const qsizetype replacedBefore = m_replaced;
            char *const pair = out;
            out = appendPiece(out, text.sliced(i, 2));
            if (m_replaced != replacedBefore) {
                out = pair + std::min<qsizetype>(out - pair, m_defaultChar.size());
                m_replaced = replacedBefore + 1;
            }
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
        if (usedDefault)
            m_replaced += countReplaced(text.first(length), out, written);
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

qsizetype SystemEncoder::countReplaced(QStringView text, const char *bytes, qsizetype size) const
{
    // The replacement is one byte in every code page Windows has ("?", 0x3f, or EBCDIC's own
    // "?"), never the second byte of a pair, and only the character it stands for makes it too.
    return qsizetype(std::count(bytes, bytes + size, m_defaultChar[0]))
           - qsizetype(std::count(text.begin(), text.end(), m_defaultCharacter));
}

CharacterReplacement SystemEncoder::replacedCharacters() const
{
    if (m_codePage == 0)
        return {m_encoder.invalidCharacters(), qtEncodingName(m_encoder.name()),
                qtReplacement(m_encoder.name())};
    QString replacement(m_defaultChar.size(), Qt::Uninitialized);
    const int length = MultiByteToWideChar(
        m_codePage, 0, m_defaultChar.constData(), int(m_defaultChar.size()),
        reinterpret_cast<wchar_t *>(replacement.data()), int(replacement.size()));
    replacement.truncate(std::max(length, 0));
    return {m_replaced,
            QCoreApplication::translate("SystemEncoder", "code page %1").arg(m_codePage),
            replacement};
}

#endif
