// A second program for the drop tests, as a user drags from another program: once the mouse is
// pressed in its window and moved, it starts a drag of what its arguments name and prints
// "dragging", then "ended N" with the drop action the drag ended with here (Qt takes it from
// the target's last answer before the drop), and "finished ACCEPTED ACTION" with what the
// target said once it had the drop (XdndFinished: 1 or 0, and the action's atom). Its window is
// titled "drag source".
//   drag_source [--forget] --text TEXT
//   drag_source [--forget] --url URL [--url URL…]
// With --forget the drag's data goes with the drag's end on this side, before the target has
// fetched it, as in a program that keeps its QDrag on the stack.

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCommandLineParser>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

QByteArray atomName(xcb_connection_t *connection, xcb_atom_t atom)
{
    if (atom == XCB_NONE)
        return "None";
    xcb_get_atom_name_reply_t *reply =
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
    if (!reply)
        return "?";
    QByteArray name(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
    std::free(reply);
    return name;
}

// Tells what the target's XdndFinished says, which Qt keeps to itself.
class FinishedWatch : public QAbstractNativeEventFilter
{
public:
    explicit FinishedWatch(xcb_connection_t *connection) : m_connection(connection)
    {
        const char name[] = "XdndFinished";
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        m_finished = reply ? reply->atom : XCB_NONE;
        std::free(reply);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        if (client->type == m_finished && m_finished != XCB_NONE)
            say(u"finished %1 %2"_s.arg(client->data.data32[1] & 1)
                    .arg(QString::fromLatin1(atomName(m_connection, client->data.data32[2]))));
        return false;
    }

private:
    xcb_connection_t *m_connection;
    xcb_atom_t m_finished;
};

class DragSource : public QWidget
{
public:
    DragSource(QString text, QList<QUrl> urls, bool forget)
        : m_text(std::move(text)), m_urls(std::move(urls)), m_forget(forget)
    {
        setWindowTitle(u"drag source"_s);
        resize(200, 200);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { m_pressedAt = event->position(); }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_dragged || !(event->buttons() & Qt::LeftButton)
            || (event->position() - m_pressedAt).manhattanLength()
                   < QApplication::startDragDistance())
            return;
        m_dragged = true;
        auto *dragged = new QMimeData;
        if (!m_urls.isEmpty())
            dragged->setUrls(m_urls);
        else
            dragged->setText(m_text);
        say(u"dragging"_s);
        Qt::DropAction action;
        if (m_forget) {
            QDrag drag(this);
            drag.setMimeData(dragged);
            action = drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        } else {
            // Qt lets go of it once the target has fetched what it needs.
            auto *drag = new QDrag(this);
            drag->setMimeData(dragged);
            action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        }
        say(u"ended "_s + QString::number(int(action)));
    }

private:
    QString m_text;
    QList<QUrl> m_urls;
    bool m_forget;
    QPointF m_pressedAt;
    bool m_dragged = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption text(u"text"_s, u"The text to drag."_s, u"text"_s);
    const QCommandLineOption url(u"url"_s, u"A link to drag."_s, u"url"_s);
    const QCommandLineOption forget(u"forget"_s, u"Let go of the data when the drag ends."_s);
    parser.addOptions({text, url, forget});
    parser.process(application);
    QList<QUrl> urls;
    for (const QString &link : parser.values(url))
        urls.append(QUrl(link));

    auto *x11 = application.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        say(u"needs the xcb platform"_s);
        return 1;
    }
    FinishedWatch watch(x11->connection());
    application.installNativeEventFilter(&watch);

    DragSource source(parser.value(text), urls, parser.isSet(forget));
    source.move(700, 500);
    source.show();
    return application.exec();
}
