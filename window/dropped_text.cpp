#include "dropped_text.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace {

// The encoding a byte-order mark at the start of bytes names, and the mark's length.
struct Mark
{
    QStringConverter::Encoding encoding;
    qsizetype length;
};

std::optional<Mark> byteOrderMark(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Mark{QStringConverter::Utf8, 3};
    if (bytes.startsWith("\xFF\xFE"))
        return Mark{QStringConverter::Utf16LE, 2};
    if (bytes.startsWith("\xFE\xFF"))
        return Mark{QStringConverter::Utf16BE, 2};
    return std::nullopt;
}

std::variant<QString, FileRefusal> readFile(const QString &path)
{
    const QFileInfo info(path);
    // Only a regular file: a device or a pipe could be read forever.
    if (info.isDir())
        return FileRefusal{path, FileRefusal::Problem::Folder, {}};
    if (info.exists() && !info.isFile())
        return FileRefusal{path, FileRefusal::Problem::NotAFile, {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileRefusal{path, FileRefusal::Problem::Unreadable, file.errorString()};
    if (file.size() > LargestDroppedFile)
        return FileRefusal{path, FileRefusal::Problem::TooLarge, {}};
    // One byte more than allowed tells a file that grew since.
    const QByteArray bytes = file.read(LargestDroppedFile + 1);
    if (file.error() != QFileDevice::NoError)
        return FileRefusal{path, FileRefusal::Problem::Unreadable, file.errorString()};
    if (bytes.size() > LargestDroppedFile)
        return FileRefusal{path, FileRefusal::Problem::TooLarge, {}};
    auto text = textOfFile(bytes);
    if (const auto *problem = std::get_if<FileRefusal::Problem>(&text))
        return FileRefusal{path, *problem, {}};
    return std::get<QString>(std::move(text));
}

// A link as a person writes it: a drop's list of links encodes what a link may not hold as it
// is typed, the braces of a token too. Those come back, and so do letters of other scripts;
// what is encoded to keep the link's meaning (an encoded '/', '?', '#' or '%') stays so, and so
// do spaces, which would part the link in two for most programs that read a list of links.
QString linkAsWritten(const QUrl &link)
{
    return link.toString(QUrl::PrettyDecoded | QUrl::DecodeReserved | QUrl::EncodeSpaces);
}

// A link of a drop's list as written, or the line itself where it is no link.
QString lineAsWritten(const QByteArray &line)
{
    const QUrl link = QUrl::fromEncoded(line);
    return link.isValid() ? linkAsWritten(link) : QString::fromUtf8(line);
}

// The links of a drop's list, one a line, without its comment lines.
QString linksAsWritten(const QMimeData &data)
{
    QString text;
    const QList<QByteArray> lines = data.data(QStringLiteral("text/uri-list")).split('\n');
    for (QByteArrayView line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        text += lineAsWritten(line.toByteArray()) + u'\n';
    }
    return text;
}

// The links of a browser's own format, one a line: UTF-16 lines, each link followed by its
// title. Where a drop's list of links lost its web links on the way, as Wine's bridge from X
// keeps only the files of a list, they are still here.
QString mozillaLinksAsWritten(const QMimeData &data)
{
    QStringDecoder decoder(QStringConverter::Utf16, QStringConverter::Flag::Stateless);
    const QString decoded = decoder(data.data(QStringLiteral("text/x-moz-url")));
    if (decoder.hasError())
        return {};
    QString text;
    const QStringList lines = decoded.split(u'\n');
    for (qsizetype index = 0; index < lines.size(); index += 2) {
        const QString line = lines[index].trimmed();
        if (!line.isEmpty())
            text += lineAsWritten(line.toUtf8()) + u'\n';
    }
    return text;
}

// Whether a drop's text only writes out its links, line by line, as a program does that offers
// text beside links it was given alone (Qt does, with the braces still encoded).
bool onlyWritesOut(const QString &text, const QList<QUrl> &links)
{
    const QStringList lines = QStringView(text).trimmed().toString().split(u'\n');
    if (lines.size() != links.size())
        return false;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (QUrl(lines[index].trimmed()) != links[index])
            return false;
    }
    return true;
}

} // namespace

std::variant<QString, FileRefusal::Problem> textOfFile(const QByteArray &bytes)
{
    const std::optional<Mark> mark = byteOrderMark(bytes);
    QStringDecoder decoder =
        mark ? QStringDecoder(mark->encoding, QStringConverter::Flag::Stateless)
             : QStringDecoder(QStringDecoder::System, QStringConverter::Flag::Stateless);
    const QByteArrayView body = QByteArrayView(bytes).sliced(mark ? mark->length : 0);
    QString text = decoder(body);
    // Text has no NUL characters, and its bytes are what its encoding allows.
    if (decoder.hasError() || text.contains(QChar(u'\0')))
        return FileRefusal::Problem::NotText;
    return text;
}

bool dropHasText(const QMimeData &data)
{
    return data.hasUrls() || data.hasFormat(QStringLiteral("text/plain"))
           || data.hasFormat(QStringLiteral("text/x-moz-url"));
}

std::variant<QString, FileRefusal> droppedText(const QMimeData &data)
{
    const QList<QUrl> urls = data.urls();
    const bool namesFiles =
        std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
    // A link's own text where the drop has one (QMimeData::text() would make one of the links,
    // decoded); where that text only writes out the links, they are taken as a person writes
    // them.
    if (!namesFiles) {
        QString text;
        if (data.hasFormat(QStringLiteral("text/plain")))
            text = data.text();
        if (text.isEmpty() || (!urls.isEmpty() && onlyWritesOut(text, urls)))
            text = linksAsWritten(data);
        if (text.isEmpty() && data.hasFormat(QStringLiteral("text/x-moz-url")))
            text = mozillaLinksAsWritten(data);
        // A program that ends its drag before the text is fetched hands over nothing.
        if (text.isEmpty())
            return FileRefusal{{}, FileRefusal::Problem::NothingHandedOver, {}};
        return text;
    }
    QString text;
    for (const QUrl &url : urls) {
        if (!text.isEmpty() && !text.endsWith(u'\n') && !text.endsWith(u'\r'))
            text += u'\n';
        if (!url.isLocalFile()) {
            text += linkAsWritten(url);
            continue;
        }
        auto file = readFile(url.toLocalFile());
        if (auto *refusal = std::get_if<FileRefusal>(&file))
            return std::move(*refusal);
        text += std::get<QString>(file);
    }
    return text;
}
