/*
 * Drives the main window by clicks, keys, drops and accessibility calls, then compares its lists,
 * messages, files and focus with what a user should meet. Each test gets a new window and message
 * catcher, while the temporary home folder and the export file last for the whole run, so a test
 * that relies on that file's content writes it first. Long work and dialogs hold up the line that
 * starts them; their answers are therefore arranged beforehand by a timer or an event filter.
 * Three tests start this program again as a child process to run under a memory limit.
 */
#include "message_catcher.h"

#include "child_process.h"
#include "memory_control_group.h"
#include "rows_in_both_widths.h"
#include "system_text.h"

#include "core/available_memory.h"
#include "export/results_export.h"
#include "window/entry_list_view.h"
#include "window/main_window.h"
#include "window/text_field.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <functional>
#include <memory>

#if defined(Q_OS_WIN)
#    include <qt_windows.h>
#    include <tlhelp32.h>
#    include <winternl.h>

#    include <array>
#    include <vector>
#endif
#if defined(Q_OS_UNIX)
#    include <sys/resource.h>
#    include <sys/stat.h>
#    include <sys/sysmacros.h>
#endif

using namespace Qt::StringLiterals;

using Phase = ExpansionModel::Phase;

namespace {

// Calls action once, as the first progress dialog is shown.
class ShowWatch : public QObject
{
public:
    // Filtering the application object lets the watch see events of dialogs that do not exist yet.
    // Qt drops the filter by itself if the watch is destroyed before any progress dialog was
    // shown.
    explicit ShowWatch(std::function<void(QProgressDialog *)> action) : m_action(std::move(action))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QProgressDialog *>(watched);
        if (dialog && event->type() == QEvent::Show && m_action) {
            // Both the filter and the stored action are taken away before the action runs. The
            // action may press keys or close windows, and the events this causes could come back
            // here; the emptied function then tests false and nothing runs twice.
            qApp->removeEventFilter(this);
            std::exchange(m_action, {})(dialog);
        }
        // Returning false passes the event on, so the dialog is still shown as usual.
        return false;
    }

private:
    std::function<void(QProgressDialog *)> m_action;
};

// Takes the URLs QDesktopServices is asked to open, in place of the desktop's programs.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // The handler is registered for the whole process and is called by the slot's name, so openUrl
    // has to stay a slot that takes one QUrl. The destructor must take the registration back, or
    // later requests would go to an object that is gone.
    explicit UrlCatcher(const QString &scheme) : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(scheme, this, "openUrl");
    }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(m_scheme); }
    QList<QUrl> opened;

public slots:
    void openUrl(const QUrl &url) { opened.append(url); }

private:
    QString m_scheme;
};

// The text, with a byte-order mark, in that encoding.
QByteArray withMark(QStringConverter::Encoding encoding, const QString &text)
{
    // The mark comes from the encoder itself, ahead of the text: "a" in UTF-16LE becomes the bytes
    // FF FE 61 00, and in UTF-8 EF BB BF 61.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder(text);
}

// Answers the next save dialog: where it opened and the name it offered, then the file chosen
// (or nothing, to cancel it).
struct SaveDialogAnswer
{
    QString folder;
    QString offered;
    QString title;
    // Stays false until a dialog was really met, which tells a dialog with an empty offer from no
    // dialog at all.
    bool seen = false;
};
// Only arranges the answer and returns at once, so it has to be called before the key or menu item
// that opens the dialog. The answer is written through the reference later, so the caller's
// variable must live until the dialog has closed. When the context object is destroyed, a pending
// look is dropped with it.
void answerSaveDialog(SaveDialogAnswer &answer, const QString &chosen, QObject *context)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&answer, chosen, context, poll] {
        // Another modal widget, such as a message box, gives null here just as no dialog does; the
        // lambda then looks again 5 ms later.
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(5, context, *poll);
            return;
        }
        // The dialog is read before it is answered, while it still shows the folder and name it
        // opened with. With no file selected, value(0) gives an empty string and the offered name
        // is empty too.
        answer = {dialog->directory().absolutePath(),
                  QFileInfo(dialog->selectedFiles().value(0)).fileName(), dialog->windowTitle(),
                  true};
        if (chosen.isEmpty()) {
            dialog->reject();
            return;
        }
        // Replacing a file is asked by the dialog itself, not by the program.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(chosen);
        // QFileDialog declares accept as protected while QDialog has it public. The call through
        // the base is virtual, so it still runs the file dialog's override, which checks the name
        // and adds a default suffix.
        static_cast<QDialog *>(dialog)->accept(); // the file dialog's own accept
    };
    QTimer::singleShot(5, context, *poll);
}

// The settings that every Qt program of the user shares, and whether they have a place of their
// own at all (on Windows a registry key, elsewhere a file).
struct SharedQtSettings
{
    // Kept apart from the values, because a key or file that exists but is empty must not pass for
    // one that was never made.
    bool exists = false;
    QMap<QString, QVariant> values;
    bool operator==(const SharedQtSettings &) const = default;
};
SharedQtSettings sharedQtSettings()
{
    const QSettings settings(QSettings::UserScope, u"QtProject"_s);
    SharedQtSettings shared;
#if defined(Q_OS_WIN)
    HKEY opened = nullptr;
    // Opening a key through the Windows call does not create it, so this look leaves the registry
    // as it was. It has to come before any read through the QSettings object above.
    shared.exists = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QtProject", 0, KEY_READ, &opened)
                    == ERROR_SUCCESS;
    if (shared.exists)
        RegCloseKey(opened);
#else
    shared.exists = QFileInfo::exists(settings.fileName());
#endif
    // Reading the registry through QSettings makes the key.
    if (!shared.exists)
        return shared;
    for (const QString &key : settings.allKeys())
        shared.values.insert(key, settings.value(key));
    return shared;
}
void removeSharedQtSettings()
{
#if defined(Q_OS_WIN)
    // Removes the key with all below it. The result is not looked at here nor for the file in the
    // other branch: having nothing to remove is a normal start.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QtProject");
#else
    QFile::remove(QSettings(QSettings::UserScope, u"QtProject"_s).fileName());
#endif
}
#if defined(Q_OS_WIN)
// The command line of an Explorer that this process started, read from the process, which is
// then ended: Explorer would stay, and Wine with it. Empty while there is none.
QString takeStartedExplorer()
{
    QString commandLine;
    // A snapshot of the processes running now, walked entry by entry. A process started after it
    // shows up only in the next call, which is why the caller asks repeatedly.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size has been filled in first.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && commandLine.isEmpty();
         more = Process32NextW(snapshot, &entry)) {
        // The parent's id keeps the desktop's own Explorer, which some other process started, from
        // being read and ended.
        if (entry.th32ParentProcessID != GetCurrentProcessId()
            || _wcsicmp(entry.szExeFile, L"explorer.exe") != 0)
            continue;
        // Querying and reading memory are needed for the command line; ending the process and
        // waiting for its end need the last two rights.
        const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ
                                               | PROCESS_TERMINATE | SYNCHRONIZE,
                                           FALSE, entry.th32ProcessID);
        if (!process)
            continue;
        // From the process's parameters in its own memory.
        using QueryProcess = NTSTATUS(NTAPI *)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
        // The function is looked up by name in the ntdll that is already loaded. If the lookup
        // fails, the pointer is null, the condition below is false and the command line stays
        // empty.
        const auto query = reinterpret_cast<QueryProcess>(reinterpret_cast<void *>(
            GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
        PROCESS_BASIC_INFORMATION basic{};
        PEB peb{};
        RTL_USER_PROCESS_PARAMETERS parameters{};
        // Each step gives the address for the next: the basic information that of the process
        // environment block, the block that of the parameters, and these that of the command line.
        // The addresses hold in the other process only, so each structure is copied over before it
        // is used. Any failure leaves the command line empty.
        if (query && query(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) == 0
            && ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr)
            && ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters,
                                 nullptr)) {
            // Length counts bytes, not characters: with two-byte wide characters, 60 bytes make a
            // vector of 30. The text has no terminating zero to rely on, so its size is passed on
            // below.
            std::vector<wchar_t> text(parameters.CommandLine.Length / sizeof(wchar_t));
            if (ReadProcessMemory(process, parameters.CommandLine.Buffer, text.data(),
                                  parameters.CommandLine.Length, nullptr))
                commandLine = QString::fromWCharArray(text.data(), qsizetype(text.size()));
        }
        // One that is not ready to be read is read at the next look.
        if (!commandLine.isEmpty()) {
            // The process is ended only after its command line was read, since its memory goes
            // with it. The wait is bounded at ten seconds.
            TerminateProcess(process, 0);
            WaitForSingleObject(process, 10000);
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return commandLine;
}
#endif

} // namespace

// Qt Test calls the private slots in the order of their declaration. initTestCase and
// cleanupTestCase frame the run, init and cleanup frame each test function and each row of its
// table, and a slot whose name ends in _data fills the table of the function named before that
// ending.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startsWithItsInitialState();
    void placesControlsInTwips_data();
    void placesControlsInTwips();
    void tabOrderFollowsTheTable();
    void showsTheProgramsIcon();
    void fieldsHaveNamesAndTips();
    void exportSaysWhatItReplaces();
    void refusedRuleFocusesTheFieldAtFault_data();
    void refusedRuleFocusesTheFieldAtFault();
    void menuItemsHaveMnemonicsAndShowTheirKeys();
    void typicalUseChainsTwoRules();
    void addKeepsTheTemplateText();
    void applyWithEmptyBuffer();
    void digitCountRewritesThePattern();
    void pickingAnItemRewritesThePattern();
    void handTypedPatternIsUsedUntilTheNextPick();
    void refusedRuleShowsWhyAndChangesNothing_data();
    void refusedRuleShowsWhyAndChangesNothing();
    void enterAndSpacePressTheFocusedButton_data();
    void enterAndSpacePressTheFocusedButton();
    void listsShowTheModelsLists();
    void listsTellTheirCount();
    void contextMenuCopies_data();
    void contextMenuCopies();
    void copyAllRefusesWhatNoClipboardTakes();
    void emptyListShowsItsFocus();
    void exportWritesTheResultsAndConfirms();
    void failedExportSaysWhy();
    void exportNotesReplacedCharacters_data();
    void exportNotesReplacedCharacters();
    void refusedExportOffersTheDocumentsFolder_data();
    void refusedExportOffersTheDocumentsFolder();
    void cancelledRuleChangesNothing();
    void cancelledExportKeepsTheEarlierFile();
    void billionResultsShowAtOnce();
    void noCommandStartsWhileWorkRuns_data();
    void noCommandStartsWhileWorkRuns();
    void closingDuringWorkCancelsIt_data();
    void closingDuringWorkCancelsIt();
    void fieldsKeepLongPastedText();
    void fieldsDropLineBreaks_data();
    void fieldsDropLineBreaks();
    void survivesAnAddressSpaceLimit();
    void pasteTemplatesAddsEachLine_data();
    void pasteTemplatesAddsEachLine();
    void pasteBeyondMemoryChangesNothing();
    void dropsAddTemplates_data();
    void dropsAddTemplates();
    void refusedDropNamesTheFile_data();
    void refusedDropNamesTheFile();
    void exportToWritesTheChosenFile();
    void exportToLeavesTheSharedQtSettings_data();
    void exportToLeavesTheSharedQtSettings();
    void savedBoxShowsTheFolder();
    void escapeCancelsWorkWhereverTheFocusIs_data();
    void escapeCancelsWorkWhereverTheFocusIs();
    void undoAndRedoBringBackTheLists_data();
    void undoAndRedoBringBackTheLists();
    void undoLeavesTheFieldsTheirOwnUndo();
    void undoHandsTheFocusOn();
    void undoKeepsTheListsPlace();
    void undoSaysWhatItDid();
    void applySaysWhatItWouldMake();
    void ruleShortOfMemoryLetsGoOfTheOldestSteps();

private:
    // Drops data onto the buffer as a drag and drop does; false where the list refused it.
    bool dropOnBuffer(QMimeData *data);
    // Runs this test function again in a child process whose address space is limited to the
    // test's own and the bytes more; the child finds itself under the limit.
    static bool inLimitedChild();
    // The number of bytes travels to the child in the environment variable that also marks it as
    // the child. The child adds it to its own size, so the room left does not depend on how large
    // the process is.
    static void runInLimitedChild(const char *function, quint64 moreBytes);
    void cancelProgressOnceShown();
    void whenProgressShows(const std::function<void(QProgressDialog *)> &action);
    void pressByAccessibility(QPushButton *pressed);
    QByteArray exportFileBytes() const;
    static QStringList exportFiles();
    void addTemplateAndApply(const QString &text, const QString &to);
    // The item of a list's menu whose text starts so.
    QAction *menuItem(const char *list, const QString &start) const;
    void runWindowCommand(const QString &command);
    void writeEarlierExport() const;
    static void longWorkRows();
    void prepareLongWork(const QString &work);
    // Searches the window's children at any depth by object name and type. A miss ends the whole
    // run through qFatal, so the helpers built on it hand out pointers that need no check.
    template<typename T>
    T *control(const char *name) const
    {
        T *found = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    TextField *field(const char *name) const { return control<TextField>(name); }
    QPushButton *button(const char *name) const { return control<QPushButton>(name); }
    QComboBox *digits() const { return control<QComboBox>("Combo1"); }
    void setField(const char *name, const QString &text) const { field(name)->setText(text); }
    QStringList listTexts(const char *name) const;
    void pickDigitCount(int item) const;

    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<MessageCatcher> m_messages;
    // Holds one watch at a time: arranging another action replaces it, and cleanup drops one that
    // never fired, so it cannot act in the next test.
    std::unique_ptr<ShowWatch> m_progressWatch;
    QTemporaryDir m_home;
};

void TestMainWindow::initTestCase()
{
    // The C locale keeps number formats and the decimal point the same on every computer.
    QLocale::setDefault(QLocale::c());
    QVERIFY(m_home.isValid());
    // Set before the first window exists. Outside Windows the export file lies in this folder, so
    // the tests write into a temporary place rather than the user's home.
    qputenv("HOME", QFile::encodeName(m_home.path()));
#if defined(Q_OS_WIN)
    QFile::remove(exportFilePath()); // C:\A.txt is shared with the other tests
#endif
}

void TestMainWindow::cleanupTestCase()
{
#if defined(Q_OS_WIN)
    QFile::remove(exportFilePath());
#endif
}

void TestMainWindow::init()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Being shown is not enough: shortcuts and the focus belong to the active window, and many
    // tests send keys at once.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_messages = std::make_unique<MessageCatcher>();
}

void TestMainWindow::cleanup()
{
    // The watch goes first because it sees the events of the whole application, those of the
    // window's end included; the window goes last.
    m_progressWatch.reset();
    m_messages.reset();
    m_window.reset();
}

QStringList TestMainWindow::listTexts(const char *name) const
{
    // The texts come from the model, so rows that are scrolled out of sight or not laid out yet
    // are included. Each row becomes a string of its own, so tests with millions of rows read the
    // count and single rows instead.
    const QAbstractItemModel *model = control<QListView>(name)->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, 0).data().toString());
    return texts;
}

// Picks an item from the open list of Combo1, as a user does.
void TestMainWindow::pickDigitCount(int item) const
{
    // Goes through the open list because a click there counts as a choice even on the item already
    // shown. Setting the current index to the same value would signal nothing.
    QComboBox *combo = digits();
    combo->showPopup();
    QAbstractItemView *popup = combo->view();
    QTRY_VERIFY(popup->isVisible());
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {},
                      popup->visualRect(popup->model()->index(item, 0)).center());
    QTRY_VERIFY(!popup->isVisible());
}

void TestMainWindow::startsWithItsInitialState()
{
    QCOMPARE(m_window->objectName(), "frmMain");
    QCOMPARE(m_window->windowTitle(), "Ostrelle");
    QCOMPARE(m_window->size(), QSize(659, 608));
    // Equal smallest and largest sizes mean that the window cannot be resized.
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    QVERIFY(m_window->windowFlags().testFlag(Qt::Tool));
    QVERIFY(!m_window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!m_window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    QCOMPARE(control<QGroupBox>("Frame1")->title(), "First Match to \"{*}\"");
    QCOMPARE(digits()->currentText(), "0");
    QCOMPARE(digits()->count(), 4);
    QCOMPARE(digits()->itemText(3), "3");
    QCOMPARE(field("txtMin")->text(), "0");
    QCOMPARE(field("txtMax")->text(), "100");
    QCOMPARE(field("txtFormat")->text(), "");
    // The template offered at the start holds two tokens, so it takes two rules in a row to fill
    // it.
    QCOMPARE(field("txtSource")->text().count(u"{*}"), 2);
    QCOMPARE(button("cmdRule")->text(), "Apply the change rule!");
    QVERIFY(button("cmdRule")->isEnabled());
    QVERIFY(!button("cmdContinue")->isEnabled());
    QVERIFY(button("cmdExport")->isEnabled());
    // The focus starts on the button that closes the window, so a stray Enter or Space right after
    // the start changes no list.
    QCOMPARE(QApplication::focusWidget(), button("Command1"));
    QVERIFY(listTexts("lstBuff").isEmpty());
    QVERIFY(listTexts("lstLastLay").isEmpty());
    QVERIFY(!control<QLabel>("lblCaper(5)")->text().isEmpty());
}

void TestMainWindow::placesControlsInTwips_data()
{
    // A twip is 1/1440 of an inch, so at 96 dpi 15 of them make a pixel: a left edge at pixel 8
    // stands for 120 twips.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry"); // pixels at 96 dpi, relative to the parent

    QTest::newRow("txtSource") << "txtSource" << QRect(8, 8, 577, 19);
    QTest::newRow("lstBuff") << "lstBuff" << QRect(8, 32, 633, 173);
    QTest::newRow("txtMin in Frame1") << "txtMin" << QRect(280, 32, 81, 19);
    QTest::newRow("Combo1 in Frame1") << "Combo1" << QRect(432, 32, 89, 21);
    QTest::newRow("Command1") << "Command1" << QRect(152, 576, 49, 25);
}

void TestMainWindow::placesControlsInTwips()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);

    // geometry() counts from the parent's corner, so the controls inside Frame1 are measured from
    // the group box and not from the window.
    QCOMPARE(control<QWidget>(qPrintable(name))->geometry(), geometry);
}

void TestMainWindow::tabOrderFollowsTheTable()
{
    // Command1 stands at both ends because the last Tab must close the circle: 13 controls are
    // left by 13 presses. cmdContinue is not among them, since it is disabled at the start and Tab
    // passes over it.
    const QStringList expected{"Command1", "cmdExport", "lstLastLay", "cmdRule", "lstBuff",
                               "txtPro",   "txtPre",    "txtFormat",  "Combo1",  "txtMax",
                               "txtMin",   "cmdAdd",    "txtSource",  "Command1"};
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
        // Each Tab goes to the widget that has the focus at that moment, so one wrong step shows
        // in the rest of the list as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        // The drop-down's own line edit stands for it.
        if (focused->parentWidget() == digits())
            focused = digits();
        visited.append(focused->objectName());
    }
    QCOMPARE(visited, expected);
}

void TestMainWindow::showsTheProgramsIcon()
{
    // No icon theme here has it: the one built into the program stands in, drawn at each size.
    const QIcon icon = m_window->windowIcon();
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    const QImage image = icon.pixmap(QSize(32, 32)).toImage();
    QCOMPARE(image.size(), QSize(32, 32));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0); // the rounded corner
    QCOMPARE(image.pixelColor(16, 4).name(), "#2b5f9e"); // the sheet, above its first line
    // The progress dialogs and message boxes take it too.
    QMessageBox box(m_window.get());
    // Equal cache keys mean that the box shares this very icon, not one that merely looks like it.
    QCOMPARE(box.windowIcon().cacheKey(), icon.cacheKey());
}

void TestMainWindow::refusedRuleFocusesTheFieldAtFault_data()
{
    // A refusal has to lead the user to the field to correct. When From is above To either field
    // could be at fault; the rule is that From gets the focus. For too many entries it is To.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("field"); // that gets the focus
    QTest::addColumn<QString>("said"); // the first line of the message

    // clang-format off
    QTest::newRow("From empty") << "" << "3" << "txtMin" << "\"From :\" is empty: type the first number of the range.";
    QTest::newRow("From only spaces") << "  " << "3" << "txtMin" << "\"From :\" is empty: type the first number of the range.";
    QTest::newRow("To empty") << "0" << "" << "txtMax" << "\"To :\" is empty: type the number the range stops before.";
    QTest::newRow("To no number") << "0" << "ten" << "txtMax" << "The value typed in \"To :\" is not a number.";
    QTest::newRow("From above To") << "5" << "2" << "txtMin" << "\"From :\" is greater than \"To :\". The numbers count up from From in steps of 1 and stop before To, so From must not be greater than To.";
    // The range stops before To, so From 0 and To 3000000000 would make exactly 3000000000
    // numbers, beyond the largest 32-bit signed integer.
    QTest::newRow("too many entries") << "0" << "3000000000" << "txtMax" << "This rule would make 3000000000 entries, more than the 2147483647 a list can hold. Use a smaller range.";
    // clang-format on
}

void TestMainWindow::refusedRuleFocusesTheFieldAtFault()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, field);
    QFETCH(QString, said);

    setField("txtSource", "a{*}");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    setField("txtMin", from);
    setField("txtMax", to);
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    QCOMPARE(m_messages->messages().size(), 1u);
    QCOMPARE(m_messages->messages().front().text, said + "\nNothing was changed.");
    // The fetched column named field hides the method of that name, so the method is reached
    // through this.
    TextField *atFault = this->field(field.toLatin1().constData());
    // The window's own focus widget is asked, not the application's, so the check does not depend
    // on whether the window is active again after the box.
    QCOMPARE(m_window->focusWidget(), atFault);
    // The whole text is selected, so that typing replaces it. With an empty field both sides are
    // empty strings.
    QCOMPARE(atFault->selectedText(), atFault->text());
    QCOMPARE(listTexts("lstBuff"), QStringList{"a{*}"});
}

void TestMainWindow::exportSaysWhatItReplaces()
{
    // The tool tip is also what a screen reader says of the button.
    const QString said = u"Write the results to "_s + QDir::toNativeSeparators(exportFilePath())
                         + u", replacing the file of the last export"_s;
    // The text is compared whole, with the path in the system's own notation, because it warns
    // that the earlier file is lost.
    QCOMPARE(button("cmdExport")->toolTip(), said);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button("cmdExport"));
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Description), said);
}

void TestMainWindow::menuItemsHaveMnemonicsAndShowTheirKeys()
{
    for (const char *list : {"lstBuff", "lstLastLay"}) {
        // A new set for each menu: the same letter may serve in both menus, but twice within one
        // it would only move between the two items instead of choosing one.
        QSet<QChar> mnemonics;
        for (const QAction *item : control<EntryListView>(list)->contextMenu()->actions()) {
            if (item->isSeparator())
                continue;
            const qsizetype at = item->text().indexOf(u'&');
            // There must be a letter after the ampersand, or the next line would read past the end
            // of the text.
            QVERIFY2(at >= 0 && at + 1 < item->text().size(), qPrintable(item->text()));
            // Lower case, because a mnemonic works without regard to case: "C" and "c" in one menu
            // would clash.
            const QChar mnemonic = item->text().at(at + 1).toLower();
            QVERIFY2(!mnemonics.contains(mnemonic), qPrintable(item->text()));
            mnemonics.insert(mnemonic);
            if (!item->shortcut().isEmpty())
                QVERIFY2(item->isShortcutVisibleInContextMenu(), qPrintable(item->text()));
        }
        QCOMPARE(mnemonics.size(), 5); // Undo, Redo, Copy, Copy All and the list's own
    }
}

void TestMainWindow::fieldsHaveNamesAndTips()
{
    const std::pair<const char *, const char *> fields[]{
        {"txtPre", "Prefix"},      {"txtMin", "From"},    {"Combo1", "WildCard"},
        {"txtPro", "Suffix"},      {"txtMax", "To"},      {"txtFormat", "Pattern"},
        {"txtSource", "Template"}, {"lstBuff", "Buffer"}, {"lstLastLay", "Results"}};
    for (const auto &[name, accessibleName] : fields) {
        QCOMPARE(control<QWidget>(name)->accessibleName(), accessibleName);
        QVERIFY(!control<QWidget>(name)->toolTip().isEmpty());
    }
    QVERIFY(field("txtMax")->toolTip().contains("stops before"));
    QVERIFY(field("txtFormat")->toolTip().contains("#,##0"));

    // What a screen reader says is what the eye reads: each field beside a label is named by
    // that label's caption, and each button by its own.
    for (const QLabel *label : m_window->findChildren<QLabel *>()) {
        // A caption is known by its ending " :"; other labels name no field and are passed over.
        // The same two characters are cut off again before the names are compared.
        if (!label->text().endsWith(u" :"))
            continue;
        // Places are mapped to the window, since some labels and fields lie in Frame1 and their
        // own coordinates could not be compared with those of the others.
        const QRect place(label->mapTo(m_window.get(), QPoint()), label->size());
        const QWidget *beside = nullptr;
        for (QWidget *widget : m_window->findChildren<QWidget *>()) {
            const QRect other(widget->mapTo(m_window.get(), QPoint()), widget->size());
            // The field that belongs to a label is found as the eye finds it: among the visible
            // widgets with a name, right of the label's middle and crossing its middle line, the
            // leftmost one is taken. Moving a control in the layout can therefore change which
            // name is compared.
            if (widget->isVisible() && !widget->accessibleName().isEmpty()
                && other.left() > place.center().x() && other.top() <= place.center().y()
                && other.bottom() >= place.center().y()
                && (!beside || other.left() < beside->mapTo(m_window.get(), QPoint()).x()))
                beside = widget;
        }
        QVERIFY2(beside, qPrintable(label->text()));
        QCOMPARE(beside->accessibleName(), label->text().chopped(2));
    }
    for (QPushButton *button : m_window->findChildren<QPushButton *>()) {
        // Push buttons without an object name are not among the window's named controls and are
        // passed over.
        if (button->objectName().isEmpty())
            continue;
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
                 button->text().remove(u'&'));
    }
}

void TestMainWindow::typicalUseChainsTwoRules()
{
    setField("txtSource", "http://a{*}.example.com/img{*}.jpg");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    // Item 2 of the drop-down asks for two digits, which writes the pattern "00" and turns 0 into
    // "00" in the results.
    pickDigitCount(2);
    QCOMPARE(field("txtFormat")->text(), "00");

    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    QStringList results = listTexts("lstLastLay");
    // From 0 and To 100 stand there from the start. To itself is left out, so the numbers run from
    // 0 to 99, and only the first token of the template is replaced.
    QCOMPARE(results.size(), 100);
    QCOMPARE(results.first(), "http://a00.example.com/img{*}.jpg");
    QCOMPARE(results.last(), "http://a99.example.com/img{*}.jpg");
    QVERIFY(listTexts("lstBuff").isEmpty());
    QVERIFY(button("cmdContinue")->isEnabled());
    QVERIFY(!button("cmdRule")->isEnabled());

    QTest::mouseClick(button("cmdContinue"), Qt::LeftButton);
    QCOMPARE(listTexts("lstBuff"), results);
    QVERIFY(listTexts("lstLastLay").isEmpty());
    QVERIFY(!button("cmdContinue")->isEnabled());
    QVERIFY(button("cmdRule")->isEnabled());

    // The second rule works on the 100 templates that Continue moved over. The numbers 1, 2 and 3
    // give three entries for each of them, 300 in all.
    setField("txtMin", "1");
    setField("txtMax", "4");
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    QStringList expected;
    // The order matters as well: all numbers of one template come before the next template. The
    // pattern is still "00", hence the fixed 0 before the image number.
    for (int host = 0; host < 100; ++host) {
        for (int image = 1; image < 4; ++image)
            expected.append(QStringLiteral("http://a%1.example.com/img0%2.jpg")
                                .arg(host, 2, 10, QLatin1Char('0'))
                                .arg(image));
    }
    QCOMPARE(listTexts("lstLastLay"), expected);
    QVERIFY(m_messages->messages().empty());
}

void TestMainWindow::addKeepsTheTemplateText()
{
    setField("txtSource", "");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    setField("txtSource", "t{*}");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    // An empty template is taken like any other, and the same text can be added twice.
    QCOMPARE(listTexts("lstBuff"), QStringList({"", "t{*}", "t{*}"}));
    QCOMPARE(field("txtSource")->text(), "t{*}");
}

void TestMainWindow::applyWithEmptyBuffer()
{
    // With a template in the buffer this text would be refused as no number. With an empty buffer
    // the fields are not read: Apply succeeds, makes no results and moves on to the phase that
    // waits for Continue.
    setField("txtMin", "not read");
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    QCOMPARE(m_window->expansionModel().phase(), Phase::ResultsPending);
    QVERIFY(button("cmdContinue")->isEnabled());
    QVERIFY(listTexts("lstLastLay").isEmpty());
    QVERIFY(m_messages->messages().empty());
}

void TestMainWindow::digitCountRewritesThePattern()
{
    // Typing into the drop-down's editor acts at each key. While the text is no usable count, the
    // pattern keeps its last value, and no message interrupts the typing.
    QLineEdit *typed = digits()->lineEdit();
    typed->clear();
    QCOMPARE(field("txtFormat")->text(), ""); // an empty count is no number: the pattern stays
    QTest::keyClicks(typed, "1");
    QCOMPARE(field("txtFormat")->text(), "0");
    QTest::keyClicks(typed, "2");
    // The count is now 12, not 2: the second key was added to the "1" typed before.
    QCOMPARE(field("txtFormat")->text(), QString(12, u'0'));
    QTest::keyClicks(typed, "x");
    QCOMPARE(field("txtFormat")->text(), QString(12, u'0'));
    typed->clear();
    // On the way the editor holds 2, 25 and 255, each a valid count, and the last one decides. 255
    // zeros are still made, while 2550 is refused.
    QTest::keyClicks(typed, "255");
    QCOMPARE(field("txtFormat")->text(), QString(255, u'0'));
    QTest::keyClicks(typed, "0"); // 2550 is too many: the pattern stays
    QCOMPARE(field("txtFormat")->text(), QString(255, u'0'));
    QVERIFY(m_messages->messages().empty());
}

void TestMainWindow::pickingAnItemRewritesThePattern()
{
    pickDigitCount(3);
    QCOMPARE(field("txtFormat")->text(), "000");
    // Picking the item shown already rewrites a pattern typed by hand.
    setField("txtFormat", "typed");
    pickDigitCount(3);
    QCOMPARE(field("txtFormat")->text(), "000");
    // No digits means an empty pattern, not a pattern with nothing in it to show: the numbers are
    // then written plainly.
    pickDigitCount(0);
    QCOMPARE(field("txtFormat")->text(), "");
}

void TestMainWindow::handTypedPatternIsUsedUntilTheNextPick()
{
    setField("txtSource", "n{*}");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    setField("txtMax", "3");
    field("txtFormat")->clear();
    QTest::keyClicks(field("txtFormat"), "#.0");
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    // The sign # writes no digit for a leading zero, so 0 becomes ".0" while 1 becomes "1.0".
    QCOMPARE(listTexts("lstLastLay"), QStringList({"n.0", "n1.0", "n2.0"}));

    QTest::mouseClick(button("cmdContinue"), Qt::LeftButton);
    pickDigitCount(1);
    QCOMPARE(field("txtFormat")->text(), "0");
}

void TestMainWindow::refusedRuleShowsWhyAndChangesNothing_data()
{
    // Each row breaks one condition and keeps the rest valid, so a message can be put down to one
    // cause.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("explanation");

    QTest::newRow("From not a number") << "abc"
                                       << "100"
                                       << "\"From :\" is not a number";
    QTest::newRow("To empty") << "0"
                              << ""
                              << "\"To :\" is empty";
    QTest::newRow("From above To") << "10"
                                   << "5"
                                   << "greater than \"To :\"";
    // Counting from 0 in steps of 1 gives 0, 1, 2 and 3 and never meets 2.5. Such a To is refused
    // rather than rounded.
    QTest::newRow("To missed") << "0"
                               << "2.5"
                               << "in steps of 1";
    QTest::newRow("too large") << "1e17"
                               << "1.00000000000001e17"
                               << "too large";
    QTest::newRow("To too large") << "0"
                                  << "1e20"
                                  << "\"To :\" is too large";
    // One entry above the largest count a list can hold: the numbers 0 to 2147483647 would be
    // 2147483648 entries.
    QTest::newRow("too many") << "0"
                              << "2147483648"
                              << "would make 2147483648 entries, more than the 2147483647 a list";
}

void TestMainWindow::refusedRuleShowsWhyAndChangesNothing()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, explanation);

    setField("txtSource", "k{*}");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    setField("txtMin", from);
    setField("txtMax", to);
    field("txtFormat")->setText("00");
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);

    // One box and no second: the first problem found ends the attempt.
    QCOMPARE(m_messages->messages().size(), 1u);
    const MessageCatcher::Message &message = m_messages->messages().front();
    QCOMPARE(message.title, "Pimbrake");
    QVERIFY2(message.text.contains(explanation), qPrintable(message.text));
    QCOMPARE(message.icon, QMessageBox::Warning);
    QCOMPARE(listTexts("lstBuff"), QStringList{"k{*}"});
    QVERIFY(listTexts("lstLastLay").isEmpty());
    QVERIFY(button("cmdRule")->isEnabled());
    QVERIFY(!button("cmdContinue")->isEnabled());
    // The fields keep what was typed, wrong as it is, so that the user can correct it.
    QCOMPARE(field("txtMin")->text(), from);
    QCOMPARE(field("txtMax")->text(), to);
    QCOMPARE(field("txtFormat")->text(), "00");
    // The newest step is still the add. A refused rule must leave no step of its own, or Undo
    // would seem to do nothing.
    QCOMPARE(menuItem("lstBuff", u"&Undo"_s)->text(), u"&Undo Add"_s);
}

void TestMainWindow::enterAndSpacePressTheFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestMainWindow::enterAndSpacePressTheFocusedButton()
{
    QFETCH(int, key);

    button("cmdAdd")->setFocus();
    QTest::keyClick(button("cmdAdd"), Qt::Key(key));
    QCOMPARE(listTexts("lstBuff").size(), 1);

    // In a text field the key presses nothing.
    field("txtMax")->setFocus();
    // The window has no default button that would take Enter from a field, so neither list
    // changes.
    QTest::keyClick(field("txtMax"), Qt::Key(key));
    QCOMPARE(listTexts("lstBuff").size(), 1);
    QVERIFY(listTexts("lstLastLay").isEmpty());

    // Right after start "Exit" has the focus; the key ends the program.
    button("Command1")->setFocus();
    QTest::keyClick(button("Command1"), Qt::Key(key));
    // The window is hidden but still exists, so cleanup can destroy it as after the other tests.
    QVERIFY(!m_window->isVisible());
}

void TestMainWindow::listsShowTheModelsLists()
{
    auto *buffer = control<QListView>("lstBuff");
    // With uniform sizes the view measures one row and uses it for the others, which a list of
    // millions of rows depends on.
    QVERIFY(buffer->uniformItemSizes());
    // Two tokens, so that two rules multiply: 1000 numbers first and then 2500 for each of them
    // make 2,500,000 rows. The last is 999 followed by 2499, hence "9992499".
    setField("txtSource", "{*}{*}");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    setField("txtMax", "1000");
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    QTest::mouseClick(button("cmdContinue"), Qt::LeftButton);
    setField("txtMax", "2500");
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);

    // 2,500,000 rows: laid out in batches, after which the view scrolls to the very end.
    auto *results = control<QListView>("lstLastLay");
    constexpr int Rows = 2500000;
    QCOMPARE(results->model()->rowCount(), Rows);
    QCOMPARE(m_window->expansionModel().results().count(), Rows);
    QCOMPARE(results->model()->index(Rows - 1, 0).data().toString(), "9992499");
    const QPoint bottom(5, results->viewport()->height() - 5);
    // The scrolling is part of the condition and is repeated at each try. Every batch laid out
    // moves the end further down, so scrolling once could stop short of the last row.
    QTRY_VERIFY_WITH_TIMEOUT(
        (results->scrollToBottom(), results->indexAt(bottom).row() == Rows - 1), 20000);
}

void TestMainWindow::listsTellTheirCount()
{
    auto *buffer = control<QListView>("lstBuff");
    auto *results = control<QListView>("lstLastLay");
    QCOMPARE(buffer->accessibleDescription(), "The buffer is empty");
    QCOMPARE(results->accessibleDescription(), "No results");
    // One template, then two, then none: the wording differs for one, for several and for an empty
    // list, and each form is met here.
    setField("txtSource", "t{*}");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    QCOMPARE(buffer->accessibleDescription(), "1 template in the buffer");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    QCOMPARE(buffer->accessibleDescription(), "2 templates in the buffer");
    setField("txtMax", "3");
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    QCOMPARE(buffer->accessibleDescription(), "The buffer is empty");
    // Two templates with three numbers each, 0 to 2, make the six results.
    QCOMPARE(results->accessibleDescription(), "6 results");
    QTest::mouseClick(button("cmdContinue"), Qt::LeftButton);
    QCOMPARE(buffer->accessibleDescription(), "6 templates in the buffer");
    QCOMPARE(results->accessibleDescription(), "No results");
    // The screen reader reads the list's description.
    QCOMPARE(QAccessible::queryAccessibleInterface(buffer)->text(QAccessible::Description),
             "6 templates in the buffer");

    // Over a row the tip is its entry; below the rows, the list's count and what it is.
    const auto tipAt = [buffer](QPoint point) {
        // Sends the request that a resting mouse would cause and returns the text shown at that
        // moment. A tip may take a moment to change, so the comparisons below ask again until it
        // fits.
        QHelpEvent help(QEvent::ToolTip, point, buffer->viewport()->mapToGlobal(point));
        QApplication::sendEvent(buffer->viewport(), &help);
        return QToolTip::text();
    };
    const QRect firstRow = buffer->visualRect(buffer->model()->index(0, 0));
    QTRY_COMPARE(tipAt(firstRow.center()), "t0");
    QTRY_COMPARE(tipAt(QPoint(5, buffer->viewport()->height() - 5)),
                 "6 templates in the buffer\nTemplates waiting for the next rule");
    // Hidden so that the next check cannot pass on a tip left over from this one.
    QToolTip::hideText();
    // A full list leaves no room below its rows: its scroll bar tells the count.
    runWindowCommand(u"paste "_s + u"line\n"_s.repeated(994));
    // The 994 pasted lines join the six templates already there, which gives the 1000 named in the
    // tip.
    QScrollBar *bar = buffer->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    const QPoint onBar = bar->rect().center();
    QHelpEvent help(QEvent::ToolTip, onBar, bar->mapToGlobal(onBar));
    QApplication::sendEvent(bar, &help);
    QTRY_COMPARE(QToolTip::text(),
                 "1000 templates in the buffer\nTemplates waiting for the next rule");
    QToolTip::hideText();
}

void TestMainWindow::contextMenuCopies_data()
{
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("copied");

    QTest::newRow("right click, Copy") << "right click"
                                       << "&Copy"
                                       << "r1";
    QTest::newRow("right click, Copy All") << "right click"
                                           << "Copy &All"
                                           << "r0\nr1\nr2\n";
    QTest::newRow("menu key, Copy All") << "menu key"
                                        << "Copy &All"
                                        << "r0\nr1\nr2\n";
    QTest::newRow("Shift+F10, Copy") << "Shift+F10"
                                     << "&Copy"
                                     << "r1";
}

void TestMainWindow::contextMenuCopies()
{
    QFETCH(QString, opening);
    QFETCH(QString, action);
    QFETCH(QString, copied);

    setField("txtFormat", "0");
    addTemplateAndApply("r{*}", "3");
    auto *results = control<QListView>("lstLastLay");
    // A known text beforehand shows whether the copy took place, and not just that the clipboard
    // holds something.
    QGuiApplication::clipboard()->setText("before");
    const QPoint second = results->visualRect(results->model()->index(1, 0)).center();
    if (opening == "right click") {
        // A right click selects the row, then asks for the menu there.
        QTest::mousePress(results->viewport(), Qt::RightButton, {}, second);
        QTest::mouseRelease(results->viewport(), Qt::RightButton, {}, second);
        // The menu is asked for by an event of its own, at the same point as the press, so it
        // opens for the row just selected.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, second,
                                    results->viewport()->mapToGlobal(second));
        QApplication::sendEvent(results->viewport(), &menuEvent);
    } else {
        results->setFocus();
        // Home goes to row 0 and Down to row 1, the same row that the right click picks, so one
        // expected text serves all the ways to open the menu.
        QTest::keyClick(results, Qt::Key_Home);
        QTest::keyClick(results, Qt::Key_Down);
        if (opening == "menu key") {
            // What the platform makes of the menu key.
            QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
            QApplication::sendEvent(results, &menuEvent);
        } else {
            QTest::keyClick(results, Qt::Key_F10, Qt::ShiftModifier);
        }
    }
    // The menu has to open without a loop of its own. If it did not return until closed, the event
    // sent above would never come back to reach this line.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QStringList texts;
    QAction *chosen = nullptr;
    for (QAction *item : menu->actions()) {
        texts.append(item->text());
        if (item->text() == action)
            chosen = item;
    }
    // The empty strings are the separators. Undo names the last command, while Redo stands bare
    // since nothing has been undone yet.
    QCOMPARE(texts,
             QStringList({"&Undo Apply", "&Redo", "", "&Copy", "Copy &All", "", "&Export to…"}));
    QVERIFY(chosen && chosen->isEnabled());
    if (opening != "right click") {
        // Opened from the keyboard, the menu shows at the current row.
        const QRect row = results->visualRect(results->currentIndex());
        // The menu's corner may lie within the row or up to two pixels below it, so a menu that
        // opens right under the row counts too.
        QVERIFY(QRect(results->viewport()->mapToGlobal(row.topLeft()), row.size() + QSize(0, 2))
                    .contains(menu->pos()));
    }
    chosen->trigger();
    menu->close();
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    // Copying, even Copy All, must leave the selection and the current row as they were.
    QCOMPARE(results->selectionModel()->selectedIndexes().size(), 1);
    QCOMPARE(results->currentIndex().row(), 1);
}

void TestMainWindow::copyAllRefusesWhatNoClipboardTakes()
{
    // 70,000 entries of 1,004 characters: more than 64 MiB.
    addTemplateAndApply(QString(1000, u'x') + "{*}", "70000");
    QGuiApplication::clipboard()->setText("before");
    auto *results = control<EntryListView>("lstLastLay");
    // The menu is opened before the item is triggered, as the item's state is brought up to date
    // for the menu shown.
    results->contextMenu()->popup(results->mapToGlobal(QPoint()));
    QAction *copyAll = menuItem("lstLastLay", u"Copy &All"_s);
    // The item stays enabled although the copy will be refused: the user then learns the reason
    // and the way out instead of finding a grey item.
    QVERIFY(copyAll->isEnabled());
    copyAll->trigger();
    results->contextMenu()->close();
    QTRY_COMPARE(m_messages->messages().size(), 1u);
    QCOMPARE(
        m_messages->messages().front().text,
        "The 70000 results are more than the 64 MB of text a clipboard takes, so they were not "
        "copied. \"Export\" writes them to a file.");
    // A refused copy must not clear the clipboard first.
    QCOMPARE(QGuiApplication::clipboard()->text(), "before");
}

void TestMainWindow::emptyListShowsItsFocus()
{
    auto *buffer = control<QListView>("lstBuff");
    // A list without rows has no current row to mark, so its focus can be seen only in the picture
    // as a whole. The picture must change with the focus and return to the same pixels without it.
    const QImage unfocused = buffer->grab().toImage();
    buffer->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(buffer->grab().toImage() != unfocused);
    button("Command1")->setFocus();
    QTRY_COMPARE(buffer->grab().toImage(), unfocused);
}

QByteArray TestMainWindow::exportFileBytes() const
{
    QFile file(exportFilePath());
    // The marker tells a file that cannot be opened from one that is empty, since an export
    // without results does write an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The export file and the new files beside it, while one is written: nothing else of the
// folder, which on Windows is C:\.
QStringList TestMainWindow::exportFiles()
{
    // Matches A.txt with anything after it and the names that begin with ".pimbrake-". These start
    // with a dot, so hidden files have to be asked for. A test that expects just A.txt thereby
    // proves that no unfinished file was left.
    const QFileInfo file(exportFilePath());
    return file.dir().entryList({file.fileName() + u'*', ".pimbrake-*"}, QDir::Files | QDir::Hidden,
                                QDir::Name);
}

void TestMainWindow::writeEarlierExport() const
{
    // Known content under the export's name: a cancelled or refused export is proved by finding
    // these bytes unchanged.
    QFile earlier(exportFilePath());
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier\r\n");
}

void TestMainWindow::addTemplateAndApply(const QString &text, const QString &to)
{
    // From and the pattern are left as they stand. In a new window From is 0, so To "3" makes
    // three results from a template with a token.
    setField("txtSource", text);
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    setField("txtMax", to);
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
}

// Presses Cancel in the progress dialog as soon as it shows.
void TestMainWindow::cancelProgressOnceShown()
{
    // The first push button found in a progress dialog is its Cancel button.
    whenProgressShows([](QProgressDialog *dialog) { dialog->findChild<QPushButton *>()->click(); });
}

// Does action as the progress dialog shows, while the work goes on. With no delay the progress
// shows before the work starts, so that what action does is certain to come before its end.
void TestMainWindow::whenProgressShows(const std::function<void(QProgressDialog *)> &action)
{
    // Must be called before the click that starts the work, because that click does not return
    // until the work has ended or was cancelled. The action then runs in the middle of it, inside
    // the handling of the dialog's show event.
    m_progressWatch = std::make_unique<ShowWatch>(action);
}

// A screen reader's press: the button's own accessibility action.
void TestMainWindow::pressByAccessibility(QPushButton *pressed)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(pressed);
    QVERIFY(accessible && accessible->actionInterface());
    // This way needs no mouse event, so it reaches a button even where mouse input would be held
    // back. It therefore tests the button's own state and not just the blocking of input.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

void TestMainWindow::exportWritesTheResultsAndConfirms()
{
    QTest::mouseClick(button("cmdExport"), Qt::LeftButton);
    QCOMPARE(exportFileBytes(), QByteArray()); // no results yet: an empty file

    setField("txtFormat", "0");
    addTemplateAndApply("r{*}", "3");
    QTest::mouseClick(button("cmdExport"), Qt::LeftButton);
    // The lines end in CR LF on every system, the last one included.
    QCOMPARE(exportFileBytes(), QByteArray("r0\r\nr1\r\nr2\r\n"));

    // Both exports said something, the empty one first. Each message names the file, and the first
    // adds a warning that it is now empty.
    QCOMPARE(m_messages->messages().size(), 2u);
    const QString savedIn = "saved in " + QDir::toNativeSeparators(exportFilePath());
    QCOMPARE(m_messages->messages().front().text,
             savedIn + "\nThe results list is empty, so the file is now empty.");
    const MessageCatcher::Message &message = m_messages->messages().back();
    QCOMPARE(message.title, "Pimbrake");
    QCOMPARE(message.text, savedIn + "\n3 lines were written.");
    QCOMPARE(message.icon, QMessageBox::NoIcon);
    QCOMPARE(message.buttons, QMessageBox::Ok);
    QCOMPARE(listTexts("lstLastLay").size(), 3); // export changes nothing
    QVERIFY(button("cmdContinue")->isEnabled());
}

void TestMainWindow::failedExportSaysWhy()
{
    QFile::remove(exportFilePath());
    // Opening a folder for writing fails for every user, an administrator too, so the failure does
    // not depend on who runs the test.
    QVERIFY(QDir().mkpath(exportFilePath())); // a folder where the file should go
    QTest::mouseClick(button("cmdExport"), Qt::LeftButton);
    QCOMPARE(m_messages->messages().size(), 1u);
    const MessageCatcher::Message &message = m_messages->messages().front();
    QCOMPARE(message.title, "Pimbrake");
    const QString file = QDir::toNativeSeparators(exportFilePath());
    QCOMPARE(message.text, "The results were not saved in " + file + ".\n" + file
                               + " is a folder, not a regular file.\nNothing was changed.\n"
                                 "\"Export to…\" (Ctrl+Shift+S, or the results list's menu) "
                                 "saves the results in another place.");
    QCOMPARE(message.icon, QMessageBox::Warning);
    QVERIFY(QFileInfo(exportFilePath()).isDir());
    // The export path is shared by the whole run, so the folder has to go before another test
    // writes its file there.
    QDir().rmdir(exportFilePath());
}

void TestMainWindow::exportNotesReplacedCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("note");

    const QString none;
    // Takes the text expected where the system's encoding is UTF-8, then the one for code page
    // 1252. An empty first text means that nothing is lost in UTF-8, so no note is due there.
    const auto systemText = [](const QByteArray &utf8, const QByteArray &windows1252) {
        return QString::fromUtf8(systemBytes(utf8, windows1252));
    };
    const QString one =
        systemText("", "1 character has no form in code page 1252 and was written as \"?\".");
    // clang-format off
    QTest::newRow("Latin")    << u"caf\u00e9{*}"_s      << systemBytes("caf\xc3\xa9" "0\r\n", "caf\xe9" "0\r\n")         << none;
    // The string literals are split after a hexadecimal escape, because a digit that followed
    // directly would be read as part of it: the 0 after \xac would otherwise join the escape.
    QTest::newRow("euro")     << u"\u20ac{*}"_s         << systemBytes("\xe2\x82\xac" "0\r\n", "\x80" "0\r\n")           << none;
    QTest::newRow("Greek")    << u"http://\u03b1{*}/"_s << systemBytes("http://\xce\xb1" "0/\r\n", "http://?0/\r\n") << one;
    QTest::newRow("CJK")      << u"\u4e00{*}"_s         << systemBytes("\xe4\xb8\x80" "0\r\n", "?0\r\n")               << one;
    // In code page 1252 the first two characters have the bytes E9 and 80. The Greek letter, the
    // ideograph and the emoji become question marks, which makes three. The question mark of the
    // template itself is not counted, and the emoji counts once although it takes two UTF-16
    // units.
    QTest::newRow("several")  << u"\u00e9\u20ac\u03b1?{*}\u4e00\U0001f600"_s << systemBytes("\xc3\xa9\xe2\x82\xac\xce\xb1?0\xe4\xb8\x80\xf0\x9f\x98\x80\r\n", "\xe9\x80??0??\r\n") << systemText("", "3 characters have no form in code page 1252 and were written as \"?\".");
    // Half of a surrogate pair stands for no character in any encoding, so this row has a note in
    // UTF-8 as well, where U+FFFD takes its place.
    QTest::newRow("lone surrogates") << QString(QChar(0xdc00)) + "{*}" + QChar(0xd800) << systemBytes("\xef\xbf\xbd" "0\xef\xbf\xbd\r\n", "?0?\r\n") << systemText("2 characters have no form in UTF-8 and were written as \"\xef\xbf\xbd\".", "2 characters have no form in code page 1252 and were written as \"?\".");
    // clang-format on
}

void TestMainWindow::exportNotesReplacedCharacters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, note);

    setField("txtFormat", "0");
    // To 1 leaves the single number 0, so the file has one line and the token shows in it as 0.
    addTemplateAndApply(text, "1");
    QTest::mouseClick(button("cmdExport"), Qt::LeftButton);
    QCOMPARE(exportFileBytes(), bytes);
    QCOMPARE(m_messages->messages().size(), 1u);
    QCOMPARE(m_messages->messages().front().text,
             "saved in " + QDir::toNativeSeparators(exportFilePath()) + "\n1 line was written."
                 + (note.isEmpty() ? QString() : "\n" + note));
}

void TestMainWindow::refusedExportOffersTheDocumentsFolder_data()
{
    QTest::addColumn<bool>("accepted");

    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void TestMainWindow::refusedExportOffersTheDocumentsFolder()
{
    QFETCH(bool, accepted);
#if defined(Q_OS_WIN)
    // Trying to create a file is the direct way to learn whether this user may write there. If it
    // works, the refusal under test cannot occur and the test is skipped.
    QFile probe(QFileInfo(exportFilePath()).dir().filePath("pimbrake-probe.tmp"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QSKIP("C:\\ is writable for this user: the run as a standard user tries this");
    }
    const QString instead = documentsExportPath();
    // A file from an earlier run would make the check after "No" fail and would blur the one after
    // "Yes".
    QFile::remove(instead);
    setField("txtFormat", "0");
    addTemplateAndApply("r{*}", "3");
    // Has to be set before the click, since the question is answered while the click is still
    // being handled.
    m_messages->answerQuestionsWith(accepted ? QMessageBox::Yes : QMessageBox::No);
    QTest::mouseClick(button("cmdExport"), Qt::LeftButton);

    // After "Yes" a second message confirms the new place; after "No" the offer is the only one.
    QCOMPARE(m_messages->messages().size(), accepted ? 2u : 1u);
    const MessageCatcher::Message &offer = m_messages->messages().front();
    QCOMPARE(offer.text, "The results were not saved in C:\\A.txt.\nOnly an administrator can "
                         "create files in C:\\ on this computer.\nSave the results as "
                             + QDir::toNativeSeparators(instead) + " instead?");
    QCOMPARE(offer.icon, QMessageBox::Warning);
    QCOMPARE(offer.buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(!QFileInfo::exists(exportFilePath()));
    QFile saved(instead);
    if (accepted) {
        QCOMPARE(m_messages->messages().back().text,
                 "saved in " + QDir::toNativeSeparators(instead) + "\n3 lines were written.");
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("r0\r\nr1\r\nr2\r\n"));
        saved.close();
        // The Documents folder is a real folder of the user, so the test takes its file away
        // again.
        saved.remove();
    } else {
        QVERIFY(!saved.exists());
    }
#else
    Q_UNUSED(accepted);
    QSKIP("Windows refuses C:\\ to all but administrators");
#endif
}

void TestMainWindow::cancelledRuleChangesNothing()
{
    m_window->setProgressDelay(std::chrono::milliseconds(0));
    setField("txtSource", "big{*}");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    setField("txtMax", "5000000");
    // Arranged before the click, and together with the delay of zero: the dialog then shows before
    // the first entry is made, so the cancel cannot come too late.
    cancelProgressOnceShown();
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);

    QCOMPARE(listTexts("lstBuff"), QStringList{"big{*}"});
    QVERIFY(m_window->expansionModel().results().isEmpty());
    // Apply is enabled again and can be repeated at once with the same buffer.
    QCOMPARE(m_window->expansionModel().phase(), Phase::RuleReady);
    QVERIFY(button("cmdRule")->isEnabled());
    QVERIFY(m_messages->messages().empty());
    // It left no step: the add is what Undo undoes.
    QCOMPARE(menuItem("lstBuff", u"&Undo"_s)->text(), u"&Undo Add"_s);
}

void TestMainWindow::cancelledExportKeepsTheEarlierFile()
{
    writeEarlierExport();
    // The results are made before the delay is set to zero and the cancel is arranged, so that the
    // cancel meets the export and not this rule.
    addTemplateAndApply("big{*}", "2000000");
    QCOMPARE(m_window->expansionModel().results().count(), 2000000);
    m_window->setProgressDelay(std::chrono::milliseconds(0));
    cancelProgressOnceShown();
    QTest::mouseClick(button("cmdExport"), Qt::LeftButton);

    QCOMPARE(exportFileBytes(), QByteArray("earlier\r\n"));
    QCOMPARE(m_messages->messages().size(), 1u);
    QVERIFY2(m_messages->messages().front().text.contains("nothing was saved"),
             qPrintable(m_messages->messages().front().text));
    // Cancelling the export concerns the file alone; the results stay and can be exported again.
    QCOMPARE(m_window->expansionModel().results().count(), 2000000);
}

// A rule of 1,000,000,000 entries is held as the rule: its last row shows after ctrl+End, and
// an export of it (11 GB) is refused for want of room or cancelled, the earlier file kept.
void TestMainWindow::billionResultsShowAtOnce()
{
    writeEarlierExport();
    // Nine zeros give every number the same width. A line is then "t", nine digits and CR LF, 12
    // bytes, and a thousand million of them make 12,000,000,000 bytes, which is about 11 GB
    // counted in powers of 1024.
    setField("txtFormat", "000000000");
    addTemplateAndApply("t{*}", "1000000000");
    QVERIFY(m_messages->messages().empty());
    constexpr int Rows = 1'000'000'000;
    QCOMPARE(m_window->expansionModel().results().count(), Rows);
    auto *results = control<QListView>("lstLastLay");
    results->setFocus();
    QTest::keyClick(results, Qt::Key_End, Qt::ControlModifier);
    // The key must work on row numbers alone: laying out or counting through the rows would take
    // far too long here.
    QCOMPARE(results->currentIndex().row(), Rows - 1);
    QCOMPARE(results->currentIndex().data().toString(), "t999999999");
    // The last row has to be scrolled into sight, not merely made current.
    QVERIFY(results->viewport()->rect().contains(results->visualRect(results->currentIndex())));

    m_window->setProgressDelay(std::chrono::milliseconds(0));
    cancelProgressOnceShown();
    QTest::mouseClick(button("cmdExport"), Qt::LeftButton);
    QCOMPARE(exportFileBytes(), QByteArray("earlier\r\n"));
    QCOMPARE(m_messages->messages().size(), 1u);
    const QString said = m_messages->messages().front().text;
    // Which of the two messages comes depends on the free room of the disk the test runs on, so
    // both are accepted. The earlier file must be intact either way.
    QVERIFY2(said.contains("nothing was saved") || said.contains("The export needs"),
             qPrintable(said));
    QCOMPARE(exportFiles(), QStringList{"A.txt"});
}

// The two kinds of long work: an Apply, and an Export of results a rule made first.
void TestMainWindow::longWorkRows()
{
    // Shared by the tests that interrupt work, so that a further kind of long work has to be named
    // in this one place.
    QTest::addColumn<QString>("work");
    QTest::newRow("during Apply") << "apply";
    QTest::newRow("during Export") << "export";
}

// An earlier export file, and 3,000,000 entries' worth of work of that kind about to start with
// its progress shown at once.
void TestMainWindow::prepareLongWork(const QString &work)
{
    writeEarlierExport();
    setField("txtSource", "big{*}");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    setField("txtMax", "3000000");
    // An export needs results first, so the rule is run here as preparation; for "apply" the test
    // itself presses the button.
    if (work == "export")
        QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    // Set last, after the preparing rule, so that the immediate progress dialog belongs to the
    // work under test.
    m_window->setProgressDelay(std::chrono::milliseconds(0));
}

void TestMainWindow::noCommandStartsWhileWorkRuns_data()
{
    longWorkRows();
}

void TestMainWindow::noCommandStartsWhileWorkRuns()
{
    QFETCH(QString, work);

    prepareLongWork(work);

    // The variables start with the values that make the checks fail. If the dialog never showed,
    // the test could not pass by accident.
    bool pressed = false;
    bool dropTaken = true;
    bool pasteEnabled = true;
    bool undoEnabled = true;
    QString label;
    whenProgressShows([&](QProgressDialog *dialog) {
        // Read first, before the presses can let the work advance. An export's total is known by
        // then: 3,000,000 times "big" and CR LF are 15,000,000 bytes, and the digits of 0 to
        // 2999999 are 19,888,890, together 34,888,890 or 34.9 MB.
        label = dialog->labelText();
        // Exit is among the buttons pressed: it must not close the window in the middle of the
        // work either.
        for (const char *name : {"cmdAdd", "cmdRule", "cmdContinue", "cmdExport", "Command1"})
            pressByAccessibility(button(name));
        // Nor do the menus' commands and drops.
        QMimeData dropped;
        dropped.setText("dropped");
        dropTaken = dropOnBuffer(&dropped);
        pasteEnabled = control<QListView>("lstBuff")->actions().value(0)->isEnabled();
        // Undo too: its menu item and its keys.
        undoEnabled = menuItem("lstBuff", u"&Undo"_s)->isEnabled();
        // The key is sent as well, since a shortcut is a way of its own to the command and not
        // just a picture of the menu item.
        QTest::keyClick(control<QListView>("lstBuff"), Qt::Key_Z, Qt::ControlModifier);
        pressed = true;
    });
    QTest::mouseClick(button(work == "apply" ? "cmdRule" : "cmdExport"), Qt::LeftButton);
    QVERIFY(pressed);
    // What is done of what: entries for a rule, bytes (34,888,890 of them) for an export.
    if (work == "apply")
        QCOMPARE(label, "Applying the change rule… 0 of 3000000 entries");
    else
        QVERIFY2(
            QRegularExpression("^Exporting… 0 bytes of 3[45]\\.[0-9] MB$").match(label).hasMatch(),
            qPrintable(label));
    QTest::qWait(300); // a press that was put off until later would come now
    QVERIFY(!dropTaken);
    QVERIFY(!pasteEnabled);
    QVERIFY(!undoEnabled);

    // The same state is expected for both kinds of work: an export starts from the results of a
    // rule, and an Apply ends with them.
    QCOMPARE(m_window->expansionModel().results().count(), 3000000);
    // An empty buffer shows that neither the press on Add nor the dropped text got through, then
    // or later.
    QVERIFY(m_window->expansionModel().buffer().isEmpty());
    QCOMPARE(m_window->expansionModel().phase(), Phase::ResultsPending);
    QVERIFY(m_window->isVisible());
    QVERIFY(button("cmdContinue")->isEnabled());
    QVERIFY(!button("cmdRule")->isEnabled());
    QVERIFY(button("cmdAdd")->isEnabled());
    if (work == "apply") {
        QVERIFY(m_messages->messages().empty());
        QCOMPARE(exportFileBytes(), QByteArray("earlier\r\n"));
    } else {
        QCOMPARE(m_messages->messages().size(), 1u);
        QVERIFY(m_messages->messages().front().text.startsWith("saved in "));
        // One line for each result: the presses neither cut the export short nor started a second
        // one over it.
        QCOMPARE(exportFileBytes().count('\n'), 3000000);
    }
}

void TestMainWindow::closingDuringWorkCancelsIt_data()
{
    longWorkRows();
}

void TestMainWindow::closingDuringWorkCancelsIt()
{
    QFETCH(QString, work);

    prepareLongWork(work);
    // Starts as true so that the check below fails if the action never ran.
    bool blocked = true;
    bool goneAtOnce = false;
    whenProgressShows([this, &blocked, &goneAtOnce](QProgressDialog *dialog) {
        // A modal dialog would keep a window manager's close request from the window.
        blocked = QApplication::activeModalWidget() != nullptr;
        // Closing happens while the work is still on the stack below this call. The window object
        // must therefore outlive it; it is only hidden here, and the click returns once the work
        // has wound down.
        m_window->close();
        // The window and its progress go at once, not only once the work has been undone.
        goneAtOnce = !m_window->isVisible() && !dialog->isVisible();
    });
    QTest::mouseClick(button(work == "apply" ? "cmdRule" : "cmdExport"), Qt::LeftButton);

    QVERIFY(!blocked);
    QVERIFY(goneAtOnce);
    QVERIFY(!m_window->isVisible()); // which ends the program
    // Unlike an export cancelled with Escape, which says that nothing was saved, one cancelled by
    // closing stays silent: the window that would own the box is gone.
    QVERIFY(m_messages->messages().empty());
    QCOMPARE(exportFileBytes(), QByteArray("earlier\r\n"));
    if (work == "apply") {
        // The model can still be asked, as the hidden window lives until cleanup. The template is
        // back in its place, as after any cancelled rule.
        QCOMPARE(listTexts("lstBuff"), QStringList{"big{*}"});
        QVERIFY(m_window->expansionModel().results().isEmpty());
        QCOMPARE(m_window->expansionModel().phase(), Phase::RuleReady);
    } else {
        QCOMPARE(m_window->expansionModel().results().count(), 3000000);
    }
    QCOMPARE(exportFiles(), QStringList{"A.txt"}); // no new file stays beside it
}

void TestMainWindow::fieldsKeepLongPastedText()
{
    // A megabyte, ending in a token, pasted into every field.
    const QString text = QString(1 << 20, u'x') + "{*}";
    // The text has 1,048,579 characters. A plain QLineEdit keeps 32,767 by default and would cut
    // off the token at the end without a word.
    QGuiApplication::clipboard()->setText(text);
    for (const char *name : {"txtSource", "txtPre", "txtPro", "txtFormat"}) {
        TextField *edit = field(name);
        edit->clear();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text().size(), text.size());
    }
    // The editor inside the drop-down is a QLineEdit with the same default limit, so it needs its
    // limit raised on its own.
    QLineEdit *typedCount = digits()->lineEdit();
    typedCount->clear();
    QTest::keyClick(typedCount, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(digits()->currentText().size(), text.size());

    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    // The whole text has to reach the buffer too, with the token at its end.
    QCOMPARE(m_window->expansionModel().buffer().text(0), text);
}

void TestMainWindow::fieldsDropLineBreaks_data()
{
    // A line break inside a template would split its entries over several lines of the export. The
    // breaks are taken out and the parts joined without a space.
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");

    QTest::newRow("CR LF") << "a\r\nb{*}"
                           << "ab{*}";
    QTest::newRow("LF at the end") << "a{*}\n"
                                   << "a{*}";
    QTest::newRow("CR alone") << "\ra\rb"
                              << "ab";
    // These are the line separator, the paragraph separator and the next-line character, which
    // also end a line in Unicode text.
    QTest::newRow("Unicode separators") << u"a\u2028b\u2029c\u0085d"_s << "abcd";
    // A text of breaks alone leaves the field empty, and an empty template still makes one entry.
    QTest::newRow("nothing but breaks") << "\r\n\r\n"
                                        << "";
    QTest::newRow("break far into a long paste")
        << QString(300, u'a') + "\n" + QString(300, u'b') + "{*}"
        << QString(300, u'a') + QString(300, u'b') + "{*}";
    QTest::newRow("vertical tab and form feed") << "a\vb\fc"
                                                << "abc";
}

void TestMainWindow::fieldsDropLineBreaks()
{
    QFETCH(QString, pasted);
    QFETCH(QString, kept);

    QGuiApplication::clipboard()->setText(pasted);
    TextField *edit = field("txtSource");
    edit->clear();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), kept);
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    // A template with a token gives two entries, for 0 and 1, and one without a token gives one.
    // The comparison at the end thus holds for every row.
    setField("txtMax", "2");
    QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    QTest::mouseClick(button("cmdExport"), Qt::LeftButton);
    // Every entry is one line of the export.
    QCOMPARE(exportFileBytes().count('\n'), m_window->expansionModel().results().count());
}

void TestMainWindow::survivesAnAddressSpaceLimit()
{
#if !defined(Q_OS_LINUX)
    QSKIP("address-space limits are set with setrlimit on Linux");
#elif defined(PIMBRAKE_ADDRESS_SANITIZER)
    QSKIP("AddressSanitizer reserves more address space than any limit allows");
#else
    // The limit lasts as long as the process that sets it, so it is set in a child and the other
    // tests keep their full address space.
    if (qEnvironmentVariableIsSet("PIMBRAKE_LIMITED_CHILD")) {
        // In the child: the window under a limit of 900 MiB more than the process uses now. A
        // pattern that writes token characters keeps the results as text: 25,000,000 of them
        // take 465 MB, so a second copy of them would not fit.
        QFile status("/proc/self/status");
        QVERIFY(status.open(QIODevice::ReadOnly));
        // The limit on RLIMIT_AS counts address space, reserved pages included. VmSize is the
        // matching figure; the memory in use would be a smaller one.
        const std::optional<quint64> used = MemoryFiles::statusField(status.readAll(), "VmSize:");
        QVERIFY(used);
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        // Only the soft limit is lowered, to the present size plus 943,718,400 bytes.
        limit.rlim_cur = rlim_t(*used + (quint64(900) << 20));
        QCOMPARE(setrlimit(RLIMIT_AS, &limit), 0);

        setField("txtSource", "t{*}");
        QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
        // The quoted brace is written out as it is, so an entry reads like "t0000000{".
        setField("txtFormat", "0000000\"{\"");
        // Measured by the 465 MB of 25,000,000 entries, 60,000,000 take about 1.1 GB and cannot
        // fit into 900 MiB. The rule must be refused with a message and must not end the program.
        setField("txtMax", "60000000");
        QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
        QCOMPARE(m_messages->messages().size(), 1u);
        QVERIFY2(m_messages->messages().front().text.contains("more than this computer has"),
                 qPrintable(m_messages->messages().front().text));
        QCOMPARE(listTexts("lstBuff"), QStringList{"t{*}"});

        setField("txtMax", "25000000");
        QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
        QCOMPARE(m_window->expansionModel().results().count(), 25000000);
        // Adds a template while the results wait, so that Continue has to join the results to a
        // buffer that is not empty, without a second copy of them.
        QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
        QTest::mouseClick(button("cmdContinue"), Qt::LeftButton);
        QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
        QStringList said;
        for (const MessageCatcher::Message &message : m_messages->messages())
            said << message.text;
        // The one message is that of the rule refused above. The texts are joined so that a
        // failure shows what else was said.
        QVERIFY2(said.size() == 1, qPrintable(said.join(u"\n---\n")));
        // The 25,000,000 results, the template added before Continue and the one added after it.
        QCOMPARE(m_window->expansionModel().buffer().count(), 25000002);
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PIMBRAKE_LIMITED_CHILD", "1");
    child.setProcessEnvironment(environment);
    // The child's error output is merged into its normal output, so both appear in the message if
    // it fails.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Naming the function on the command line makes Qt Test run just this one in the child.
    child.start(QCoreApplication::applicationFilePath(), {"survivesAnAddressSpaceLimit"});
    QVERIFY(child.waitForFinished(120000));
    // Both are checked because a crashed child has no exit code that means anything.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAll().constData());
#endif
}

bool TestMainWindow::inLimitedChild()
{
    // The variable is what tells the two roles apart: the same test function starts the child in
    // one process and does the work in the other.
    return qEnvironmentVariableIsSet("PIMBRAKE_LIMITED_CHILD");
}

void TestMainWindow::runInLimitedChild(const char *function, quint64 moreBytes)
{
#if !defined(Q_OS_LINUX)
    Q_UNUSED(function);
    Q_UNUSED(moreBytes);
    QSKIP("address-space limits are set with setrlimit on Linux");
#elif defined(PIMBRAKE_ADDRESS_SANITIZER)
    Q_UNUSED(function);
    Q_UNUSED(moreBytes);
    QSKIP("AddressSanitizer reserves more address space than any limit allows");
#else
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PIMBRAKE_LIMITED_CHILD", QString::number(moreBytes));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child runs the same program with the calling test's name, so the name passed must be
    // that of a test function which looks at inLimitedChild first. Without that look the child
    // would start a child in turn.
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(function)});
    QVERIFY(child.waitForFinished(120000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAll().constData());
#endif
}

void TestMainWindow::pasteTemplatesAddsEachLine_data()
{
    // In the wide rows a template with an ideograph is in the buffer before the others come. The
    // added lines thus join a list that already holds characters beyond Latin-1, and the plain
    // rows join one that is empty.
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("added");

    // clang-format off
    RowInBothWidths("menu, every line end") << u"menu"_s << u"a{*}\r\nb\rc\n\nd\n"_s << QStringList{"a{*}", "b", "c", "", "d"};
    // Here the pasted text itself brings the wider character, after which the second line has a
    // Latin one.
    RowInBothWidths("Ctrl+V, wider text") << u"Ctrl+V"_s << u"x\u4e00{*}\n\u00e9"_s << QStringList{u"x\u4e00{*}"_s, u"\u00e9"_s};
    // Spaces at both ends belong to the template and are kept.
    RowInBothWidths("Ctrl+V, one line") << u"Ctrl+V"_s << u" spaced {*} "_s << QStringList{u" spaced {*} "_s};
    // clang-format on
}

void TestMainWindow::pasteTemplatesAddsEachLine()
{
    QFETCH(bool, wide);
    QFETCH(QString, how);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, added);

    QStringList expected;
    if (wide) {
        // Goes in by way of Add, so the text expected first in the list does not depend on
        // pasting.
        setField("txtSource", u"\u4e00 wide"_s);
        QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
        expected.append(u"\u4e00 wide"_s);
    }
    auto *buffer = control<EntryListView>("lstBuff");
    // Used twice, for the given text and for the buffer's own copy, so both pastes take the same
    // way.
    const auto paste = [&] {
        if (how == "menu") {
            buffer->contextMenu()->popup(buffer->mapToGlobal(QPoint()));
            QAction *chosen = nullptr;
            for (QAction *item : buffer->contextMenu()->actions())
                chosen = item->text() == "&Paste Templates" ? item : chosen;
            QVERIFY(chosen && chosen->isEnabled());
            // The menu shows the system's key for pasting, the same one that the other branch
            // presses.
            QCOMPARE(chosen->shortcut(), QKeySequence(QKeySequence::Paste));
            chosen->trigger();
            buffer->contextMenu()->close();
        } else {
            buffer->setFocus();
            QTest::keyClick(buffer, Qt::Key_V, Qt::ControlModifier);
        }
    };
    // With nothing to paste the menu item is disabled, which leaves Ctrl+V for later.
    QGuiApplication::clipboard()->clear();
    buffer->contextMenu()->popup(buffer->mapToGlobal(QPoint()));
    // The buffer's own command stands last in its menu. Its state is settled when the menu opens,
    // so the menu is opened with the clipboard empty.
    QVERIFY(!buffer->contextMenu()->actions().constLast()->isEnabled());
    buffer->contextMenu()->close();
    QGuiApplication::clipboard()->setText(clipboard);
    paste();
    expected << added;
    QCOMPARE(listTexts("lstBuff"), expected);
    QVERIFY(m_messages->messages().empty());

    // Copy All of the buffer and a paste of it give its templates again: a list's text ends in
    // a line end, which makes no template of its own.
    buffer->setFocus();
    menuItem("lstBuff", u"Copy &All"_s)->trigger();
    paste();
    // The list is now there twice in the same order. An empty template in the middle survives the
    // way through the clipboard, since only the last line end makes no entry.
    QCOMPARE(listTexts("lstBuff"), expected + expected);

    // In the template field, Ctrl+V pastes into the field, on one line.
    QGuiApplication::clipboard()->setText(u"p\nq"_s);
    field("txtSource")->clear();
    field("txtSource")->setFocus();
    // The same key means two things: it goes by the widget with the focus, and the buffer must not
    // change when that is the field.
    QTest::keyClick(field("txtSource"), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(field("txtSource")->text(), u"pq"_s);
    QCOMPARE(listTexts("lstBuff"), expected + expected);
}

void TestMainWindow::pasteBeyondMemoryChangesNothing()
{
#if defined(Q_OS_LINUX)
    if (inLimitedChild()) {
        // 30,000,000 empty lines: 60 MB of clipboard text that would take 240 MB in the list.
        const QString lines(30'000'000, u'\n');
        // The 60 MB string exists already when the size is read, so it does not count against the
        // room given. The 200 MiB then have to hold the clipboard's copy, which fits, and the list
        // of 240 MB, which does not.
        QFile status("/proc/self/status");
        QVERIFY(status.open(QIODevice::ReadOnly));
        const std::optional<quint64> used = MemoryFiles::statusField(status.readAll(), "VmSize:");
        QVERIFY(used);
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        // The number comes from the parent through the environment, already in bytes.
        limit.rlim_cur =
            rlim_t(*used + qEnvironmentVariable("PIMBRAKE_LIMITED_CHILD").toULongLong());
        QCOMPARE(setrlimit(RLIMIT_AS, &limit), 0);

        setField("txtSource", "kept");
        QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
        QGuiApplication::clipboard()->setText(lines);
        auto *buffer = control<EntryListView>("lstBuff");
        buffer->setFocus();
        QTest::keyClick(buffer, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_messages->messages().size(), 1u);
        // Running out of memory in the middle of the paste must end in this message with the
        // buffer as before, not with part of the lines.
        QCOMPARE(m_messages->messages().front().text,
                 "There is not enough memory to add these templates.\nNothing was changed.");
        QCOMPARE(listTexts("lstBuff"), QStringList{"kept"});
        // What fits is taken.
        QGuiApplication::clipboard()->setText(lines.first(1'000'000));
        m_window->activateWindow(); // the box had it
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        buffer->setFocus();
        QTest::keyClick(buffer, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_messages->messages().size(), 1u);
        // The earlier template and the million lines: the refusal has left nothing behind that
        // would hinder a later paste.
        QCOMPARE(m_window->expansionModel().buffer().count(), 1'000'001);
        return;
    }
#endif
    // The clipboard's own copy of the text takes 60 MB more.
    runInLimitedChild("pasteBeyondMemoryChangesNothing", quint64(200) << 20);
}

bool TestMainWindow::dropOnBuffer(QMimeData *data)
{
    // A scrolling list takes its drags on the viewport, so the events go there and not to the list
    // itself.
    QWidget *target = control<EntryListView>("lstBuff")->viewport();
    const QPoint at = target->rect().center();
    // The three events come in the order of a real drag, and the first one refused ends it. Both
    // copy and move are offered, so the list has a choice to make.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    // The drop counts only if the list settled on copying. With a move the program the data came
    // from would be free to delete its own.
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

void TestMainWindow::dropsAddTemplates_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QStringList>("added");
    // The links only in the browsers' format (each followed by a title), beside an empty list of
    // links: what Wine hands a Windows program for web links dragged from a program on X.
    QTest::addColumn<bool>("browsersFormat");

    // An ideograph and an accented letter together, so the marked files hold text that no 8-bit
    // Latin encoding could carry.
    const QString wider = u"b\u4e00\u00e9"_s;
    // clang-format off
    RowInBothWidths("text") << u"a{*}\r\nb\n"_s << QStringList() << QByteArrayList() << QStringList{"a{*}", "b"} << false;
    // An escaped space in an address stays escaped, as the address would not work with a bare one.
    RowInBothWidths("links") << QString() << QStringList{"http://example.com/a%20b.jpg", "https://example.org/x?y=1"} << QByteArrayList() << QStringList{"http://example.com/a%20b.jpg", "https://example.org/x?y=1"} << false;
    // Escaped braces are turned back, so that "%7B*%7D" becomes the token again and a rule can
    // replace it.
    RowInBothWidths("links in the browsers' format alone") << QString() << QStringList{"http://example.com/img%7B*%7D.jpg", "https://example.org/x?y=1"} << QByteArrayList() << QStringList{"http://example.com/img{*}.jpg", "https://example.org/x?y=1"} << true;
    // When the source gives a text of its own beside the links, the text is taken and the links
    // are not.
    RowInBothWidths("links with a text of their own") << u"img {*}\n"_s << QStringList{"http://example.com/img{*}.jpg"} << QByteArrayList() << QStringList{"img {*}"} << false;
    // Within what every system's encoding has (Windows-1252 too).
    RowInBothWidths("a file in the system's encoding") << QString() << QStringList() << QByteArrayList{QStringEncoder(QStringConverter::System)(u"a{*}\nb\u00e9\n"_s)} << QStringList{u"a{*}"_s, u"b\u00e9"_s} << false;
    RowInBothWidths("a file with a UTF-8 mark") << QString() << QStringList() << QByteArrayList{withMark(QStringConverter::Utf8, u"a\r\n"_s + wider)} << QStringList{u"a"_s, wider} << false;
    RowInBothWidths("a file with a UTF-16LE mark") << QString() << QStringList() << QByteArrayList{withMark(QStringConverter::Utf16LE, u"a\r\n"_s + wider + u"\r\n"_s)} << QStringList{u"a"_s, wider} << false;
    RowInBothWidths("a file with a UTF-16BE mark") << QString() << QStringList() << QByteArrayList{withMark(QStringConverter::Utf16BE, u"a\n"_s + wider)} << QStringList{u"a"_s, wider} << false;
    // The end of a file ends its last line, so "a" of the first file does not run into "b" of the
    // second. The empty line within the second is kept as a template.
    RowInBothWidths("two files, the first without a last line end") << QString() << QStringList() << QByteArrayList{"a", "b\n\nc\n"} << QStringList{"a", "b", "", "c"} << false;
    // An empty file adds nothing, yet the drop is accepted and no message is shown.
    RowInBothWidths("an empty file") << QString() << QStringList() << QByteArrayList{""} << QStringList() << false;
    // clang-format on
}

void TestMainWindow::dropsAddTemplates()
{
    QFETCH(bool, wide);
    QFETCH(QString, text);
    QFETCH(QStringList, links);
    QFETCH(QByteArrayList, files);
    QFETCH(QStringList, added);
    QFETCH(bool, browsersFormat);

    QStringList expected;
    if (wide) {
        setField("txtSource", u"\u4e00 wide"_s);
        QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
        expected.append(u"\u4e00 wide"_s);
    }
    // The folder with the files is removed at the end of the function, so it outlasts the reading,
    // which happens before the list shows the new lines.
    QTemporaryDir folder;
    QList<QUrl> urls;
    for (const QString &link : std::as_const(links))
        urls.append(QUrl(link));
    for (qsizetype i = 0; i < files.size(); ++i) {
        QFile file(folder.filePath(QString::number(i) + ".txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(files[i]);
        urls.append(QUrl::fromLocalFile(file.fileName()));
    }
    QMimeData data;
    // In this format each link takes two lines, the address and then a title, for which the host's
    // name serves here. A title must not turn up as a template.
    if (browsersFormat) {
        QString browserLinks;
        for (const QUrl &url : std::as_const(urls))
            browserLinks += url.toString(QUrl::FullyEncoded) + u"\r\n"_s + url.host() + u"\r\n"_s;
        // The usual format is present but empty, so finding it must not end the search for links.
        data.setData(u"text/uri-list"_s, {});
        data.setData(u"text/x-moz-url"_s, QStringEncoder(QStringConverter::Utf16)(browserLinks));
    } else if (!urls.isEmpty()) {
        data.setUrls(urls);
    }
    if (!text.isEmpty())
        data.setText(text);
    else if (!files.isEmpty())
        data.setText(u"what a file manager offers as text"_s); // the files come first
    QVERIFY(dropOnBuffer(&data));
    expected << added;
    // The templates are added after the drop event has returned, hence the waiting comparison.
    QTRY_COMPARE(listTexts("lstBuff"), expected);
    // Leaves time for a message that might come late, before the check that there is none.
    QTest::qWait(20);
    QVERIFY(m_messages->messages().empty());
}

void TestMainWindow::refusedDropNamesTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    // Says how the file is made: -1 as the contents stand, 0 or more stretched to that size, -2 a
    // folder in its place, -3 nothing at all.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("said");

    // clang-format off
    QTest::newRow("a program") << "tool" << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10) << qint64(-1) << "%1 is not a text file.";
#if !defined(Q_OS_WIN)
    // Windows's 8-bit code pages take any byte.
    QTest::newRow("not UTF-8") << "latin.txt" << QByteArray("caf\xe9\n") << qint64(-1) << "%1 is not a text file.";
#endif
    // The length 3 is given because the literal holds a NUL, at which its text would otherwise end
    // after "a".
    QTest::newRow("UTF-16 with a NUL") << "zero.txt" << withMark(QStringConverter::Utf16LE, QStringView(u"a\0b", 3).toString()) << qint64(-1) << "%1 is not a text file.";
    // 64 MB are 67,108,864 bytes here, and the file has one byte more, the smallest size that is
    // refused.
    QTest::newRow("larger than 64 MB") << "big.txt" << QByteArray("a\n") << qint64(64 << 20) + 1 << "%1 is larger than 64 MB, the most a dropped file may hold.";
    QTest::newRow("a folder") << "folder" << QByteArray() << qint64(-2) << "%1 is a folder: drop the text files it holds instead.";
    QTest::newRow("gone") << "gone.txt" << QByteArray() << qint64(-3) << "%1 could not be read: %2";
    // clang-format on
}

void TestMainWindow::refusedDropNamesTheFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(qint64, size);
    QFETCH(QString, said);

    setField("txtSource", "kept");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    // The first file could be read without trouble. It makes the difference between refusing the
    // whole drop and taking what comes before the fault.
    QFile good(folder.filePath("good.txt"));
    QVERIFY(good.open(QIODevice::WriteOnly));
    good.write("good\n");
    good.close();
    if (size == -2) {
        QVERIFY(QDir(folder.path()).mkdir(name));
    } else if (size != -3) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        if (size >= 0)
            QVERIFY(file.resize(size)); // sparse: it takes no room
    }
    QMimeData data;
    // With a good file first: nothing of a drop is taken when one of its files is refused.
    data.setUrls({QUrl::fromLocalFile(good.fileName()), QUrl::fromLocalFile(path)});
    // The program it came from is told that nothing was taken.
    QVERIFY(!dropOnBuffer(&data));
    // The box comes after the drop has been answered, so that the program the files came from is
    // not kept waiting for the user.
    QTRY_COMPARE(m_messages->messages().size(), 1u);
    QCOMPARE(m_messages->messages().front().icon, QMessageBox::Warning);
    // Opening the same missing path gives the system's own words, in whatever language it speaks,
    // to compare with the message.
    QFile missing(path); // the system's words for a file that is not there
    if (size == -3)
        QVERIFY(!missing.open(QIODevice::ReadOnly));
    QCOMPARE(m_messages->messages().front().text,
             (size == -3 ? said.arg(QDir::toNativeSeparators(path), missing.errorString())
                         : said.arg(QDir::toNativeSeparators(path)))
                 + "\nNothing was changed.");
    // "good" is not in the list either, which shows that nothing was added before the bad file was
    // found.
    QCOMPARE(listTexts("lstBuff"), QStringList{"kept"});
}

void TestMainWindow::exportToWritesTheChosenFile()
{
    // What the export file holds now, or the marker for none, as an export to another place must
    // leave it alone.
    const QByteArray earlier = exportFileBytes();
    setField("txtFormat", "0");
    addTemplateAndApply("r{*}", "3");
    const QString lists = m_home.filePath("lists");
    QVERIFY(QDir(m_home.path()).mkpath("lists"));
#if defined(Q_OS_WIN)
    const QString first = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#else
    const QString first = m_home.path();
#endif
    // The key press does not return until the dialog has closed, so the answer is complete when it
    // is handed back. If the window cannot be activated, the answer goes back with seen still
    // false and the caller's check fails.
    const auto exportTo = [this](const QString &chosen) {
        SaveDialogAnswer answer;
        answerSaveDialog(answer, chosen, m_window.get());
        // The shortcut is the active window's: the box before took that from it.
        m_window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_window.get()))
            return answer;
        QTest::keyClick(control<QListView>("lstLastLay"), Qt::Key_S,
                        Qt::ControlModifier | Qt::ShiftModifier);
        return answer;
    };

    // The first opens in the home folder (Documents on Windows) and offers A.txt.
    const QString chosen = lists + "/first.txt";
    SaveDialogAnswer answer = exportTo(chosen);
    QVERIFY(answer.seen);
    QCOMPARE(answer.title, "Export to…");
    // Compared as files and not as texts, so two spellings of the same folder count as equal.
    QCOMPARE(QFileInfo(answer.folder), QFileInfo(first));
    QCOMPARE(answer.offered, "A.txt");
    QCOMPARE(m_messages->messages().size(), 1u);
    QCOMPARE(m_messages->messages().front().text,
             "saved in " + QDir::toNativeSeparators(chosen) + "\n3 lines were written.");
    QFile written(chosen);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("r0\r\nr1\r\nr2\r\n"));
    QCOMPARE(exportFileBytes(), earlier);

    // The next opens where the last export went; a name without a suffix gets .txt.
    answer = exportTo(lists + "/second");
    QCOMPARE(QFileInfo(answer.folder), QFileInfo(lists));
    // The dialog was given "second"; the suffix must be there in the file's name, not just in the
    // message.
    QVERIFY(QFile::exists(lists + "/second.txt"));

    // Cancelled, it writes nothing and says nothing.
    m_messages->clear();
    answer = exportTo(QString());
    QVERIFY(answer.seen);
    QVERIFY(m_messages->messages().empty());
    // Two files from two exports: the cancelled dialog added none.
    QCOMPARE(QDir(lists).entryList(QDir::Files), QStringList({"first.txt", "second.txt"}));

#if defined(Q_OS_LINUX)
    // What Export refuses, Export to… refuses the same way: here a device.
    const QString device = lists + "/device.txt";
    // Making a device file takes special rights. Without them the call fails and this part is
    // passed over, while the rest of the test still counts.
    if (mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        answer = exportTo(device);
        QCOMPARE(m_messages->messages().size(), 1u);
        QVERIFY2(m_messages->messages().front().text.startsWith("The results were not saved in "),
                 qPrintable(m_messages->messages().front().text));
        m_messages->clear();
        // Taken away so that the folder holds ordinary files again.
        QFile::remove(device);
    }
#endif

    // Export still writes the export file, and the menu of the results list has Export to….
    QTest::mouseClick(button("cmdExport"), Qt::LeftButton);
    QCOMPARE(exportFileBytes(), QByteArray("r0\r\nr1\r\nr2\r\n"));
    auto *results = control<EntryListView>("lstLastLay");
    QAction *menuItem = results->contextMenu()->actions().constLast();
    QCOMPARE(menuItem->text(), "&Export to…");
    QCOMPARE(menuItem->shortcut(), QKeySequence("Ctrl+Shift+S"));
    SaveDialogAnswer fromMenu;
    // The empty choice cancels the dialog, as only the folder it opens in is of interest here.
    answerSaveDialog(fromMenu, QString(), m_window.get());
    menuItem->trigger();
    // Plain Export counts as the last export too, so the dialog now opens in the folder of the
    // export file and no longer in "lists".
    QCOMPARE(QFileInfo(fromMenu.folder), QFileInfo(QFileInfo(exportFilePath()).absolutePath()));
}

void TestMainWindow::exportToLeavesTheSharedQtSettings_data()
{
    QTest::addColumn<bool>("anotherProgramsBefore");
    QTest::newRow("none before") << false;
    QTest::newRow("another program's before") << true;
}

void TestMainWindow::exportToLeavesTheSharedQtSettings()
{
    QFETCH(bool, anotherProgramsBefore);
    // Starts from nothing, so that the first row can prove that the dialog does not create the
    // settings.
    removeSharedQtSettings();
    if (anotherProgramsBefore) {
        // The settings object ends with this block, which writes its values out before they are
        // read as the state before.
        QSettings settings(QSettings::UserScope, u"QtProject"_s);
        settings.setValue("FileDialog/lastVisited", "file:///elsewhere");
        settings.setValue("FileDialog/history", QStringList{"file:///elsewhere"});
        settings.setValue("Other/choice", 3);
    }
    const SharedQtSettings before = sharedQtSettings();
    QCOMPARE(before.exists, anotherProgramsBefore);

    addTemplateAndApply("r{*}", "3");
    SaveDialogAnswer answer;
    answerSaveDialog(answer, m_home.filePath("chosen.txt"), m_window.get());
    QTest::keyClick(control<QListView>("lstLastLay"), Qt::Key_S,
                    Qt::ControlModifier | Qt::ShiftModifier);
    // Guards the comparisons below: if no dialog had opened, the settings would be unchanged for
    // the wrong reason.
    QVERIFY(answer.seen);
    QVERIFY(QFile::exists(m_home.filePath("chosen.txt")));
    const SharedQtSettings after = sharedQtSettings();
    // Removed before the comparisons, since a failed one leaves the function at once and would
    // leave the settings behind for the next row.
    removeSharedQtSettings();
    QCOMPARE(after.values, before.values);
    QCOMPARE(after.exists, before.exists);
}

void TestMainWindow::savedBoxShowsTheFolder()
{
    // The catcher would answer the box itself. Without it the real box opens and its buttons can
    // be looked at and pressed.
    m_messages.reset(); // the box is answered here
    UrlCatcher urls(u"file"_s);
    // The click on Export does not return while the box is open, so the polling is started first
    // and goes on inside the box's own loop. It returns whether a box was met.
    const auto exportAndAnswer = [this](const std::function<void(QMessageBox *)> &answer) {
        bool answered = false;
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [&answered, &answer, poll, this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                answer(box);
                answered = true;
                return;
            }
            QTimer::singleShot(5, m_window.get(), *poll);
        };
        QTimer::singleShot(5, m_window.get(), *poll);
        QTest::mouseClick(button("cmdExport"), Qt::LeftButton);
        return answered;
    };

    QStringList buttons;
    bool okIsDefault = false;
    QVERIFY(exportAndAnswer([&](QMessageBox *box) {
        // The names are collected in a pass of their own, before the click below closes the box.
        for (QAbstractButton *shown : box->buttons())
            buttons.append(shown->text());
        // OK answers both Enter and Escape, so a key pressed in haste closes the box and opens no
        // folder.
        okIsDefault = box->defaultButton() == box->button(QMessageBox::Ok)
                      && box->escapeButton() == box->button(QMessageBox::Ok);
        for (QAbstractButton *shown : box->buttons()) {
            if (shown->text() == "Open Folder")
                shown->click();
        }
    }));
    // The order of the buttons differs between desktops, so it is taken out of the comparison.
    buttons.sort();
    QCOMPARE(buttons, QStringList({"OK", "Open Folder"}));
    QVERIFY(okIsDefault);
#if defined(Q_OS_WIN)
    // Explorer from the Windows folder, the file selected in its folder.
    QString explorer;
    // Explorer starts in its own time. It is looked for about every 50 ms until its command line
    // has been read or 20 seconds have passed; an empty text then fails the check below.
    for (QDeadlineTimer deadline(20000); explorer.isEmpty() && !deadline.hasExpired();
         explorer = takeStartedExplorer())
        QTest::qWait(50);
    std::array<wchar_t, MAX_PATH> windowsFolder{};
    const UINT length = GetWindowsDirectoryW(windowsFolder.data(), UINT(windowsFolder.size()));
    const QString program =
        QString::fromWCharArray(windowsFolder.data(), qsizetype(length)) + u"\\explorer.exe"_s;
    const QString selection = u" /select,\"%1\""_s.arg(QDir::toNativeSeparators(exportFilePath()));
    // The program's path may stand in quotation marks or without them at the start of the command
    // line, so both are accepted. The end must name the file in quotation marks.
    QVERIFY2((explorer.startsWith(program, Qt::CaseInsensitive)
              || explorer.startsWith(u'"' + program + u'"', Qt::CaseInsensitive))
                 && explorer.endsWith(selection),
             qPrintable(explorer));
#else
    // The folder is opened and not the file, and once only.
    QCOMPARE(urls.opened, QList<QUrl>{QUrl::fromLocalFile(m_home.path())});

    // Escape answers OK: nothing is opened.
    urls.opened.clear();
    QVERIFY(exportAndAnswer([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); }));
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(urls.opened.isEmpty());
#endif
}

void TestMainWindow::escapeCancelsWorkWhereverTheFocusIs_data()
{
    // The key must work from a list, from a text field and from the dialog, although each of them
    // might treat Escape in its own way.
    QTest::addColumn<QString>("work");
    QTest::addColumn<QString>("focus");
    QTest::newRow("Apply, focus in the results list") << "apply"
                                                      << "list";
    QTest::newRow("Export, focus in the template field") << "export"
                                                         << "field";
    QTest::newRow("Export, focus in the progress dialog") << "export"
                                                          << "dialog";
}

void TestMainWindow::escapeCancelsWorkWhereverTheFocusIs()
{
    QFETCH(QString, work);
    QFETCH(QString, focus);

    prepareLongWork(work);
    // Stays null if no progress dialog shows, which the check after the click then reports.
    QWidget *focused = nullptr;
    whenProgressShows([&](QProgressDialog *dialog) {
        if (focus == "dialog") {
            focused = dialog;
        } else {
            focused = focus == "list" ? static_cast<QWidget *>(control<QListView>("lstLastLay"))
                                      : field("txtSource");
            // The progress dialog may have become the active window as it showed, so the main
            // window is made active again before the focus is set.
            m_window->activateWindow();
            focused->setFocus();
        }
        QTest::keyClick(focused, Qt::Key_Escape);
    });
    QTest::mouseClick(button(work == "apply" ? "cmdRule" : "cmdExport"), Qt::LeftButton);
    QVERIFY(focused);
    QCOMPARE(exportFileBytes(), QByteArray("earlier\r\n"));
    if (work == "apply") {
        // The cancelled rule has put its template back and says nothing, whereas the cancelled
        // export says that no file was saved.
        QVERIFY(m_window->expansionModel().results().isEmpty());
        QCOMPARE(m_window->expansionModel().buffer().count(), 1);
        QVERIFY(m_messages->messages().empty());
    } else {
        QCOMPARE(m_messages->messages().size(), 1u);
        QCOMPARE(m_messages->messages().front().text,
                 "The export was cancelled: nothing was saved.");
    }
}

QAction *TestMainWindow::menuItem(const char *list, const QString &start) const
{
    // The start of the text is enough, because Undo and Redo carry the name of their command:
    // "&Undo" finds "&Undo Add". The first match is returned, so the start has to be long enough
    // to be the only one.
    for (QAction *item : control<EntryListView>(list)->contextMenu()->actions()) {
        if (item->text().startsWith(start))
            return item;
    }
    qFatal("no menu item %s", qPrintable(start));
}

// One of the user's commands, as the window takes it: "add TEXT", "paste LINES", "drop LINES",
// "apply FROM TO" or "continue".
void TestMainWindow::runWindowCommand(const QString &command)
{
    // The first word is the verb and the rest stays in one piece, spaces and line breaks included:
    // "add plain too" adds "plain too".
    const QString verb = command.section(u' ', 0, 0);
    const QString rest = command.section(u' ', 1);
    if (verb == u"add") {
        setField("txtSource", rest);
        QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    } else if (verb == u"paste") {
        QGuiApplication::clipboard()->setText(rest);
        control<EntryListView>("lstBuff")->setFocus();
        // Pasting by key needs the focus in the buffer list; in a text field the same key would
        // paste into the field.
        QTest::keyClick(control<EntryListView>("lstBuff"), Qt::Key_V, Qt::ControlModifier);
    } else if (verb == u"drop") {
        QMimeData data;
        data.setText(rest);
        QVERIFY(dropOnBuffer(&data));
        QTest::qWait(0); // the drop is taken once it has ended
    } else if (verb == u"apply") {
        // "apply 0 2" puts 0 into From and 2 into To. The pattern is left as the test has set it.
        setField("txtMin", rest.section(u' ', 0, 0));
        setField("txtMax", rest.section(u' ', 1, 1));
        QTest::mouseClick(button("cmdRule"), Qt::LeftButton);
    } else {
        QTest::mouseClick(button("cmdContinue"), Qt::LeftButton);
    }
}

void TestMainWindow::undoAndRedoBringBackTheLists_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("menuItems"); // the undo items, the last command first

    // clang-format off
    RowInBothWidths("Enter once too often on add") << QStringList{"add a{*}", "add a{*}", "add a{*}"} << QStringList{"&Undo Add", "&Undo Add", "&Undo Add"};
    // The second rule works on 99 templates without a token, each of which passes unchanged. Four
    // commands make four steps, and Undo names them from the last to the first.
    RowInBothWidths("the wrong To") << QStringList{"add img{*}.jpg", "apply 1 100", "continue", "apply 0 3"} << QStringList{"&Undo Apply", "&Undo Continue", "&Undo Apply", "&Undo Add"};
    // With From equal to To there are no numbers, so a template with a token makes nothing. Only
    // the two plain lines pass, and Undo has to bring the other three back.
    RowInBothWidths("From equal to To empties the buffer") << QStringList{"paste a{*}\nb{*}\nplain\n", "drop d{*}\nplain too", "apply 5 5"} << QStringList{"&Undo Apply", "&Undo Drop", "&Undo Paste Templates"};
    // The entry added while the results wait joins them at Continue, and undoing that has to part
    // the two again.
    RowInBothWidths("added while results pending") << QStringList{"add x{*}", "apply 0 2", "add y", "continue"} << QStringList{"&Undo Continue", "&Undo Add", "&Undo Apply", "&Undo Add"};
    // clang-format on
}

// Undo brings back both lists, the phase and the buttons exactly, through the menus and the
// keys of the lists and the buttons; Redo goes forward again.
void TestMainWindow::undoAndRedoBringBackTheLists()
{
    QFETCH(bool, wide);
    QFETCH(QStringList, script);
    QFETCH(QStringList, menuItems);
    setField("txtFormat", u"00"_s);
    if (wide)
        runWindowCommand(u"add \u4e00 wide"_s);
    // The item models stay consistent through every change.
    QAbstractItemModelTester bufferTester(control<EntryListView>("lstBuff")->model());
    QAbstractItemModelTester resultsTester(control<EntryListView>("lstLastLay")->model());

    // What the user can see of the state: both lists and which of the two buttons can be pressed.
    // The buttons stand for the phase.
    struct Seen
    {
        QStringList buffer;
        QStringList results;
        bool ruleEnabled;
        bool continueEnabled;
        bool operator==(const Seen &) const = default;
    };
    const auto seen = [this] {
        return Seen{listTexts("lstBuff"), listTexts("lstLastLay"), button("cmdRule")->isEnabled(),
                    button("cmdContinue")->isEnabled()};
    };
    // Entry 0 is the state before the script and entry i the one after i commands, so there is one
    // more entry than commands.
    std::vector<Seen> states{seen()};
    for (const QString &command : script) {
        runWindowCommand(command);
        states.push_back(seen());
    }
    QVERIFY(m_messages->messages().empty());
    const QString fields = field("txtMin")->text() + u'|' + field("txtMax")->text();

    // Back, by turns with the menu, Ctrl+Z in either list and Ctrl+Z on a button.
    const auto press = [this](int turn, Qt::Key key, Qt::KeyboardModifiers modifiers,
                              const QString &item) {
        QWidget *focused = nullptr;
        // The way changes with each step, so that one run of the script covers several of them,
        // and the same commands must answer to all.
        switch (turn % 4) {
        case 0:
            menuItem(turn % 8 == 0 ? "lstBuff" : "lstLastLay", item)->trigger();
            return;
        case 1:
            focused = control<EntryListView>("lstBuff");
            break;
        case 2:
            focused = control<EntryListView>("lstLastLay");
            break;
        default:
            focused = button("cmdExport");
            break;
        }
        focused->setFocus();
        QTest::keyClick(focused, key, modifiers);
    };
    // Steps go backwards: with four commands the first pass has step 3 and turn 0. It undoes the
    // last command, whose name is menuItems[0], and must reach states[3].
    for (qsizetype step = script.size(); step-- > 0;) {
        const qsizetype turn = script.size() - 1 - step;
        QCOMPARE(menuItem("lstBuff", u"&Undo"_s)->text(), menuItems[turn]);
        QCOMPARE(menuItem("lstLastLay", u"&Undo"_s)->text(), menuItems[turn]);
        QVERIFY(menuItem("lstBuff", u"&Undo"_s)->isEnabled());
        press(int(turn), Qt::Key_Z, Qt::ControlModifier, u"&Undo"_s);
        // The whole state is compared after each step, so an error shows at the step that made it.
        QVERIFY(states[std::size_t(step)] == seen());
        QCOMPARE(menuItem("lstBuff", u"&Redo"_s)->text(),
                 menuItems[turn].replace(u"&Undo"_s, u"&Redo"_s));
    }
    // In the wide rows the add that came before the script is still there to undo; in the others
    // the history is used up.
    QCOMPARE(menuItem("lstBuff", u"&Undo"_s)->isEnabled(), wide);
    // Forward again, with Ctrl+Shift+Z and Ctrl+Y by turns.
    for (qsizetype step = 0; step < script.size(); ++step) {
        QVERIFY(menuItem("lstBuff", u"&Redo"_s)->isEnabled());
        if (step % 2 == 0)
            press(int(step), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, u"&Redo"_s);
        else
            press(int(step), Qt::Key_Y, Qt::ControlModifier, u"&Redo"_s);
        // Doing command number step again leads to the state after it, hence the index one higher
        // than for Undo.
        QVERIFY(states[std::size_t(step) + 1] == seen());
    }
    // With nothing left to redo the item loses the command's name and is disabled in both menus.
    QCOMPARE(menuItem("lstBuff", u"&Redo"_s)->text(), u"&Redo"_s);
    QVERIFY(!menuItem("lstLastLay", u"&Redo"_s)->isEnabled());
    // The fields are not touched, and nothing was said in a box.
    QCOMPARE(field("txtMin")->text() + u'|' + field("txtMax")->text(), fields);
    QVERIFY(m_messages->messages().empty());
}

void TestMainWindow::undoLeavesTheFieldsTheirOwnUndo()
{
    runWindowCommand(u"add a{*}"_s);
    TextField *templateField = field("txtSource");
    templateField->setFocus();
    // The whole text is selected, so the first key replaces it. One Ctrl+Z then brings the old
    // text back within the field.
    templateField->selectAll();
    QTest::keyClicks(templateField, u"typed"_s);
    QTest::keyClick(templateField, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(templateField->text(), u"a{*}"_s);
    // The add is still in place: the key was used up by the field and not passed on to the lists.
    QCOMPARE(listTexts("lstBuff"), QStringList{u"a{*}"_s});
    // The digit count's editor too.
    QLineEdit *count = digits()->lineEdit();
    count->setFocus();
    // The editor has nothing of its own to undo here. Even so the key must not fall through to the
    // window's Undo.
    QTest::keyClick(count, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(listTexts("lstBuff"), QStringList{u"a{*}"_s});
    QVERIFY(menuItem("lstBuff", u"&Undo"_s)->isEnabled());
}

void TestMainWindow::undoHandsTheFocusOn()
{
    runWindowCommand(u"add a{*}"_s);
    // The two numbers give a0 and a1, which Continue moves to the buffer. Apply is then enabled
    // and Continue is not.
    runWindowCommand(u"apply 0 2"_s);
    runWindowCommand(u"continue"_s);
    // Undoing Continue from Apply, which it disables, gives the focus to Continue; undoing Apply
    // from there gives it back to Apply.
    button("cmdRule")->setFocus();
    QTest::keyClick(button("cmdRule"), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(button("cmdContinue")->hasFocus());
    QTest::keyClick(button("cmdContinue"), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(button("cmdRule")->hasFocus());
    // Two undone steps leave the add alone, so the template is back as it was typed.
    QCOMPARE(listTexts("lstBuff"), QStringList{u"a{*}"_s});
}

// Undoing an add takes its entry off the end: the list stays where it was scrolled to, with its
// current row.
void TestMainWindow::undoKeepsTheListsPlace()
{
    runWindowCommand(u"paste "_s + u"line\n"_s.repeated(1000));
    runWindowCommand(u"add last"_s);
    auto *buffer = control<EntryListView>("lstBuff");
    buffer->setFocus();
    // Row 900 is set at the top with a hundred rows below it, far more than the list can show.
    // Taking the last row away therefore does not change how far the list can scroll.
    buffer->setCurrentIndex(buffer->model()->index(900, 0));
    buffer->scrollTo(buffer->currentIndex(), QAbstractItemView::PositionAtTop);
    const int scrolled = buffer->verticalScrollBar()->value();
    // At the very top the later comparisons would hold without proving anything.
    QVERIFY(scrolled > 0);
    QTest::keyClick(buffer, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(buffer->model()->rowCount(), 1000);
    QCOMPARE(buffer->currentIndex().row(), 900);
    QCOMPARE(buffer->verticalScrollBar()->value(), scrolled);
    // Redo puts the row on again at the end, which must not draw the view or the current row
    // there.
    QTest::keyClick(buffer, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(buffer->model()->rowCount(), 1001);
    QCOMPARE(buffer->currentIndex().row(), 900);
    QCOMPARE(buffer->verticalScrollBar()->value(), scrolled);
}

void TestMainWindow::undoSaysWhatItDid()
{
    auto *buffer = control<EntryListView>("lstBuff");
    runWindowCommand(u"add a{*}"_s);
    runWindowCommand(u"add b"_s);
    runWindowCommand(u"apply 0 2"_s);
    // The description is read through the accessibility interface, which is where a screen reader
    // gets it.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(buffer);
    buffer->setFocus();
    QTest::keyClick(buffer, Qt::Key_Z, Qt::ControlModifier);
    // One sentence for the step and one for each list, because an undone Apply changes both.
    QCOMPARE(accessible->text(QAccessible::Description),
             u"Apply undone. 2 templates in the buffer. No results."_s);
    QTest::keyClick(buffer, Qt::Key_Y, Qt::ControlModifier);
    // The numbers 0 and 1 for "a{*}" and the unchanged "b" make the three results.
    QCOMPARE(accessible->text(QAccessible::Description),
             u"Apply redone. The buffer is empty. 3 results."_s);
    // The list says its count again at its next change.
    runWindowCommand(u"add c"_s);
    QCOMPARE(accessible->text(QAccessible::Description), u"1 template in the buffer"_s);

    // A button says it until the focus leaves it.
    QPushButton *exportButton = button("cmdExport");
    QAccessibleInterface *exportAccessible = QAccessible::queryAccessibleInterface(exportButton);
    // The button's usual description is kept to see it return. It is compared as a whole, so the
    // notice must not leave a trace.
    const QString own = exportAccessible->text(QAccessible::Description);
    exportButton->setFocus();
    QTest::keyClick(exportButton, Qt::Key_Z, Qt::ControlModifier);
    // This undoes the add of "c", made while the results were waiting; the three results are not
    // touched.
    QCOMPARE(exportAccessible->text(QAccessible::Description),
             u"Add undone. The buffer is empty. 3 results."_s);
    buffer->setFocus();
    QCOMPARE(exportAccessible->text(QAccessible::Description), own);
}

// Apply's tool tip and accessible description say what the rule would make of the buffer, from
// the fields as they are, at every key.
void TestMainWindow::applySaysWhatItWouldMake()
{
    QPushButton *rule = button("cmdRule");
    // Checks two things in one value: if the tool tip does not match, its text is returned
    // instead, so the failed comparison shows what the tip said.
    const auto says = [rule] {
        const QString description =
            QAccessible::queryAccessibleInterface(rule)->text(QAccessible::Description);
        // The tool tip says what the button does, and then the same.
        if (rule->toolTip()
            != u"Replace the first {*} of every template in the buffer\n"_s + description)
            return u"tool tip: "_s + rule->toolTip();
        return description;
    };
    QCOMPARE(says(), u"Makes no entries: the buffer is empty"_s);
    runWindowCommand(u"add img{*}.jpg"_s);
    // From 0 and To 100 are the window's first values, and without a pattern the numbers are
    // written plainly.
    QCOMPARE(says(), u"Makes 100 entries from 1 template: 0 to 99"_s);
    setField("txtFormat", u"000"_s);
    setField("txtMin", u"1"_s);
    // Typed key by key.
    TextField *to = field("txtMax");
    to->setFocus();
    to->selectAll();
    // The field is empty for a moment while a new number is typed. The description then says what
    // is missing, and no box interrupts.
    QTest::keyClick(to, Qt::Key_Backspace);
    QCOMPARE(says(), u"\"To :\" is empty: type the number the range stops before."_s);
    // To is now 1, the same as From, on the way to 10 and 100: each key is judged by the value it
    // leaves.
    QTest::keyClick(to, Qt::Key_1);
    QCOMPARE(
        says(),
        u"Makes no entries from 1 template: From equals To, so a template with {*} makes nothing"_s);
    QTest::keyClick(to, Qt::Key_0);
    // 1 to 9, as 10 is left out, written with the three digits of the pattern.
    QCOMPARE(says(), u"Makes 9 entries from 1 template: 001 to 009"_s);
    QTest::keyClick(to, Qt::Key_0);
    QCOMPARE(says(), u"Makes 99 entries from 1 template: 001 to 099"_s);
    // The buffer's changes too.
    runWindowCommand(u"add plain"_s);
    // 99 entries from the template with a token and one more for the plain line, which passes
    // unchanged. The range named is that of the numbers alone.
    QCOMPARE(says(), u"Makes 100 entries from 2 templates: 001 to 099"_s);
    setField("txtMax", u"2"_s);
    // One number for the token and the plain line make two entries; a range of one number is named
    // by that number only.
    QCOMPARE(says(), u"Makes 2 entries from 2 templates: 001"_s);
    setField("txtMax", u"99999999999"_s);
    QCOMPARE(
        says(),
        u"This rule would make 99999999999 entries, more than the 2147483647 a list can hold."_s);
    // Once applied, the results wait for Continue.
    setField("txtMax", u"3"_s);
    runWindowCommand(u"apply 1 3"_s);
    // While results wait, the fields have no say, as Apply cannot be pressed.
    QCOMPARE(says(),
             u"The results of the last rule are still pending: press \"Continue\" first."_s);
    runWindowCommand(u"continue"_s);
    // The three are 001, 002 and the plain line. None of them holds a token any more, so another
    // rule would only copy them.
    QCOMPARE(says(),
             u"Makes 3 entries from 3 templates: none holds {*}, so each passes unchanged"_s);
}

// Results stored as text that only a step to undo holds give way to a rule that needs the memory,
// in a control group of 1,000 MiB: the limit that counts the pages the program holds, as the
// machine's available memory does.
void TestMainWindow::ruleShortOfMemoryLetsGoOfTheOldestSteps()
{
#if defined(PIMBRAKE_ADDRESS_SANITIZER)
    QSKIP("AddressSanitizer keeps freed memory in quarantine, and the group counts it");
#elif defined(Q_OS_LINUX)
    // The variable marks the child and holds the path of the group it is to join.
    const QString groupPath = qEnvironmentVariable("PIMBRAKE_MEMORY_GROUP");
    if (!groupPath.isEmpty()) {
        // Joined before the first large list is made, so that the pages of both lists are counted
        // against the group.
        QVERIFY(MemoryControlGroup::joinGroup(groupPath));
        // 25,000,000 results stored as text (a pattern that writes a brace), about 600 MB, each
        // with a token; Continue, and a rule of no numbers empties them into its step.
        runWindowCommand(u"add t{*}{*}"_s);
        // The quoted brace has the entries stored as text. Results held as a rule would take
        // almost no memory, and nothing would have to give way.
        setField("txtFormat", u"0000000\"{\""_s);
        runWindowCommand(u"apply 0 25000000"_s);
        QCOMPARE(m_window->expansionModel().results().count(), 25'000'000);
        runWindowCommand(u"continue"_s);
        // Each entry still has its second token, so a rule without numbers makes nothing of any of
        // them. Without that token they would pass unchanged and stay in the buffer.
        runWindowCommand(u"apply 0 0"_s);
        runWindowCommand(u"continue"_s);
        QVERIFY(m_window->expansionModel().buffer().isEmpty());
        // Another 530 MB: they fit only once that step has let them go.
        runWindowCommand(u"add u{*}"_s);
        // About 600 MB held for Undo and 530 MB of new text are more than the 1,000 MiB of the
        // group, so the rule can succeed only by giving up the old step.
        runWindowCommand(u"apply 0 25000000"_s);
        QStringList said;
        for (const MessageCatcher::Message &message : m_messages->messages())
            said << message.text;
        // The memory is found without asking: the user sees no message, neither about a shortage
        // nor about the steps that were given up.
        QVERIFY2(said.isEmpty(), qPrintable(said.join(u"\n---\n")));
        QCOMPARE(m_window->expansionModel().results().count(), 25'000'000);
        QCOMPARE(m_window->expansionModel().results().text(0), u"u0000000{"_s);
        // The newer steps are kept.
        QCOMPARE(menuItem("lstBuff", u"&Undo"_s)->text(), u"&Undo Apply"_s);
        return;
    }
    // Made by the parent and kept in a local variable until the child has ended, so the group
    // exists for as long as the child is in it.
    const MemoryControlGroup group(u"pimbrake-window-undo"_s, quint64(1000) << 20);
    // Where such a group cannot be set up, the reason is reported as a skip and not as a failure.
    if (!group.skipReason().isEmpty())
        QSKIP(qPrintable(group.skipReason()));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PIMBRAKE_MEMORY_GROUP", group.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child runs this same function and takes the branch above, since it finds the group's
    // path in its environment.
    child.start(QCoreApplication::applicationFilePath(),
                {u"ruleShortOfMemoryLetsGoOfTheOldestSteps"_s});
    QVERIFY(child.waitForFinished(120000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAll().constData());
#else
    QSKIP("control groups are Linux's");
#endif
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
