#include "main_window.h"

#include "caption_button.h"
#include "control_table.h"
#include "entry_list_model.h"
#include "entry_list_view.h"
#include "messages.h"
#include "one_size.h"
#include "qt_settings_restorer.h"
#include "single_line_validator.h"
#include "stepwise_work.h"
#include "text_field.h"
#include "twips.h"

#include "core/numeric_text.h"
#include "export/refusal_texts.h"
#include "export/results_export.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#if !defined(Q_OS_WIN)
#    include <QSvgRenderer>
#endif

#if defined(Q_OS_WIN)
#    include <qt_windows.h>
#endif

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <new>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

// A line edit lays out its whole text on every change. Text whose script needs no shaping is
// laid out without it, which halves that for a long pasted text; kerning is all it loses.
void skipShaping(QLineEdit *field)
{
    QFont font = field->font();
    font.setStyleStrategy(QFont::PreferNoShaping);
    field->setFont(font);
}

// Makes the control a row describes, of the kind it names.
QWidget *createControl(const ControlRow &row, QWidget *parent)
{
    const QString caption = QString::fromUtf8(row.caption);
    switch (row.kind) {
    case ControlKind::TextBox:
        // It keeps whatever is pasted into it, as long as memory allows, on one line, and lays
        // out only what it shows.
        return new TextField(caption, parent);
    case ControlKind::Button: {
        auto *button = new CaptionButton(caption, parent);
        // Enter presses the button that has the focus, as Space does; no button is the default.
        button->setAutoDefault(true);
        return button;
    }
    case ControlKind::ListBox:
        return new EntryListView(parent);
    case ControlKind::Frame:
        return new QGroupBox(caption, parent);
    case ControlKind::Label:
        return new QLabel(caption, parent);
    case ControlKind::DropDown: {
        auto *dropDown = new QComboBox(parent);
        dropDown->setEditable(true);
        dropDown->setInsertPolicy(QComboBox::NoInsert);
        dropDown->addItems(
            {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
        dropDown->setEditText(caption);
        dropDown->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
        dropDown->setValidator(new SingleLineValidator(dropDown));
        skipShaping(dropDown->lineEdit());
        return dropDown;
    }
    }
    Q_UNREACHABLE();
}

// The width of a label that is not covered by a field beside it.
int uncoveredWidth(const QLabel *label)
{
    int width = label->width();
    for (const QObject *child : label->parentWidget()->children()) {
        const auto *field = qobject_cast<const QWidget *>(child);
        if (!field || field == label || qobject_cast<const QLabel *>(field))
            continue;
        if (field->geometry().intersects(label->geometry()) && field->x() > label->x())
            width = std::min(width, field->x() - label->x());
    }
    return width;
}

// A caption and the room its control gives it: a button's is inside its margins, or else its
// whole face.
struct Caption
{
    QWidget *control;
    QString text;
    QSize room;
    QSize face; // as room where there is no other
};

// A label whose field covers part of its box shows only the part in front of the field.
Caption labelCaption(QLabel *label)
{
    const QSize room(uncoveredWidth(label), label->contentsRect().height());
    return {label, label->text(), room, room};
}

Caption buttonCaption(CaptionButton *button)
{
    return {button, button->text(), button->contentsArea().size(), button->faceArea().size()};
}

bool fitsIn(const QFontMetrics &metrics, const QString &text, const QSize &room)
{
    return metrics.horizontalAdvance(text) <= room.width() && metrics.height() <= room.height();
}

// The font of a group of captions: its size and its width.
struct CaptionFont
{
    qreal size;
    int stretch; // in percent of the normal width
};

// Places and sizes stay as the layout has them, and captions keep the window's font where they
// can. A button whose margins leave too little room for its caption draws it on its whole
// face. Where the captions of a group do not all fit even so, the group gets one font, alike
// for all, as large and as wide as lets every one of them fit: at most one step (1 pt) smaller
// and a condensed width; only where the default font is much larger than the one the layout was
// made for does it get smaller still.
void fitCaptions(const std::vector<Caption> &captions)
{
    constexpr qreal SmallestPointSize = 1.0;
    constexpr qreal SizeStep = 0.25;
    constexpr qreal ReadableSizes = 1.0; // below the window's font
    // From the normal width to a condensed one (QFont::Condensed).
    constexpr std::array Stretches{100, 94, 87, 81, 75};
    const auto fontAt = [](const Caption &caption, CaptionFont chosen) {
        QFont font = caption.control->font();
        font.setPointSizeF(chosen.size);
        if (chosen.stretch != 100)
            font.setStretch(chosen.stretch);
        return font;
    };
    const auto fitAt = [&captions, &fontAt](CaptionFont chosen) {
        return std::all_of(captions.begin(), captions.end(), [&](const Caption &caption) {
            return fitsIn(QFontMetrics(fontAt(caption, chosen)), caption.text, caption.face);
        });
    };
    if (captions.empty())
        return;
    const QFont &first = captions.front().control->font();
    // A font given in pixels has its size in points only as matched.
    const qreal normal =
        first.pointSizeF() > 0 ? first.pointSizeF() : QFontInfo(first).pointSizeF();
    const CaptionFont chosen = [&] {
        for (qreal size = normal; size >= normal - ReadableSizes; size -= SizeStep) {
            for (const int stretch : Stretches) {
                if (fitAt({size, stretch}))
                    return CaptionFont{size, stretch};
            }
        }
        CaptionFont smaller{normal - ReadableSizes, 100};
        while (smaller.size > SmallestPointSize && !fitAt(smaller))
            smaller.size -= SizeStep;
        return smaller;
    }();
    for (const Caption &caption : captions) {
        const QFont font = fontAt(caption, chosen);
        if (chosen.size != normal || chosen.stretch != 100)
            caption.control->setFont(font);
        if (auto *button = qobject_cast<CaptionButton *>(caption.control))
            button->setCaptionOnFace(!fitsIn(QFontMetrics(font), caption.text, caption.room));
    }
}

// The icon theme's icon of the program, where the desktop has it installed; otherwise the one
// built into the program, drawn at the sizes window managers and task bars ask for.
QIcon programIcon()
{
    const QString name = QStringLiteral("org.pimbrake.Pimbrake");
    QIcon builtIn;
#if defined(Q_OS_WIN)
    // The PNG images made from the SVG, which make the executable's icon too.
    for (const int side : {16, 20, 24, 32, 40, 48, 64, 256})
        builtIn.addFile(QStringLiteral(":/icons/icon/%1.png").arg(side));
#else
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        builtIn.addPixmap(pixmap);
    }
#endif
    return QIcon::fromTheme(name, builtIn);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Ostrelle"));
    // Tool windows do not end the program when closed unless told to; this one is the program.
    setAttribute(Qt::WA_QuitOnClose, true);
    setOneSize(this, QSize(twipsToPixels(ClientWidthTwips), twipsToPixels(ClientHeightTwips)));
    // Its dialogs and message boxes take it too.
    setWindowIcon(programIcon());

    m_expansionModel.setKeepsUndoSteps(true);
    buildControls();
    m_bufferListModel = new EntryListModel(m_expansionModel, ExpansionModel::List::Buffer, this);
    m_resultsListModel = new EntryListModel(m_expansionModel, ExpansionModel::List::Results, this);
    using enum ExpansionModel::List;
    for (const auto &[view, model, shown] :
         {std::tuple(m_controls.bufferView, m_bufferListModel, Buffer),
          std::tuple(m_controls.resultsView, m_resultsListModel, Results)}) {
        // A copy: a structured binding cannot be captured everywhere yet.
        const ExpansionModel::List list = shown;
        view->setModel(model);
        view->setCountText(
            [list](qsizetype entries) { return Messages::listCount(list, entries); });
        connect(view, &EntryListView::copyAllRefused, this, [this, list](qsizetype entries) {
            showMessage(QMessageBox::Warning, Messages::copyAllRefused(list, entries));
        });
    }
    connectCommands();
    addMenuCommands();
    connect(&m_expansionModel, &ExpansionModel::phaseChanged, this, &MainWindow::enableCommands);
    enableCommands();
    m_controls.exitButton->setFocus(); // the first control in tab order that can take it
}

MainWindow::~MainWindow()
{
    // The widgets outlive the model (they go with QWidget's destructor) and still ask for their
    // rows as the window closes: they let go of its lists first.
    m_controls.bufferView->setModel(nullptr);
    m_controls.resultsView->setModel(nullptr);
}

void MainWindow::buildControls()
{
    QWidget *frame = nullptr;
    std::vector<std::pair<int, QWidget *>> tabOrder;
    // The labels of one parent, and the buttons of one row, fit their captions together.
    std::map<std::pair<QWidget *, int>, std::vector<QWidget *>> captionGroups;
    for (const ControlRow &row : MainWindowLayout::Rows) {
        QWidget *parent = row.parent == ControlParent::InFrame ? frame : this;
        QWidget *control = createControl(row, parent);
        control->setObjectName(QString::fromLatin1(row.name));
        control->setGeometry(twipsRect(row.left, row.top, row.width, row.height));
        if (row.accessibleName)
            control->setAccessibleName(QString::fromUtf8(row.accessibleName));
        if (row.toolTip)
            control->setToolTip(QString::fromUtf8(row.toolTip));
        // The row's kind made the type of the member it fills; the table checks that.
        std::visit(
            [this, control](auto member) {
                if constexpr (!std::is_same_v<decltype(member), std::monostate>) {
                    using Control = std::remove_pointer_t<
                        std::remove_reference_t<decltype(m_controls.*member)>>;
                    m_controls.*member = static_cast<Control *>(control);
                }
            },
            row.binding);
        if (row.kind == ControlKind::Frame)
            frame = control;
        if (row.kind == ControlKind::Label) {
            // Where a label reaches under the field beside it, the field is drawn on top.
            control->lower();
            captionGroups[{parent, -1}].push_back(control);
        }
        if (row.kind == ControlKind::Button)
            captionGroups[{parent, row.top}].push_back(control);
        if (control->focusPolicy() != Qt::NoFocus)
            tabOrder.emplace_back(row.tabOrder, control);
    }
    // Measured once all are in place: a label's room depends on the fields beside it.
    for (const auto &[group, controls] : captionGroups) {
        std::vector<Caption> captions;
        for (QWidget *control : controls) {
            auto *label = qobject_cast<QLabel *>(control);
            captions.push_back(label ? labelCaption(label)
                                     : buttonCaption(static_cast<CaptionButton *>(control)));
        }
        fitCaptions(captions);
    }
    std::sort(tabOrder.begin(), tabOrder.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1].second, tabOrder[i].second);
}

void MainWindow::runCommand(const std::function<void()> &handler)
{
    // The commands are disabled while work runs, but the window's events are handled
    // meanwhile: a click that still arrives then (an animated click started before the work)
    // must not start a command inside it.
    if (m_working)
        return;
    // The operations change nothing when memory runs out; what else runs short is caught here,
    // before it could reach the event loop.
    try {
        handler();
    } catch (const std::bad_alloc &) {
        showMessage(QMessageBox::Warning, Messages::commandShortage());
    }
}

void MainWindow::bindCommand(QPushButton *button, void (MainWindow::*handler)())
{
    connect(button, &QPushButton::clicked, this,
            [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
}

void MainWindow::addMenuCommands()
{
    // Ctrl+V in the buffer pastes lines as templates; the field above keeps its own Ctrl+V.
    EntryListView *buffer = m_controls.bufferView;
    m_pasteTemplatesAction = new QAction(tr("&Paste Templates"), buffer);
    m_pasteTemplatesAction->setShortcut(QKeySequence::Paste);
    m_pasteTemplatesAction->setShortcutContext(Qt::WidgetShortcut);
    buffer->addAction(m_pasteTemplatesAction);
    buffer->contextMenu()->addSeparator();
    buffer->contextMenu()->addAction(m_pasteTemplatesAction);
    connect(m_pasteTemplatesAction, &QAction::triggered, this,
            [this] { runCommand([this] { pasteTemplatesTriggered(); }); });
    // The menu shows whether there is text to paste; the shortcut is not held to what the
    // clipboard had then.
    connect(buffer->contextMenu(), &QMenu::aboutToShow, this, [this] {
        const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
        m_pasteTemplatesAction->setEnabled(!m_working && clipboard && clipboard->hasText());
    });
    connect(buffer->contextMenu(), &QMenu::aboutToHide, this,
            [this] { m_pasteTemplatesAction->setEnabled(!m_working); });
    buffer->setDropTaker([this](const std::variant<QString, FileRefusal> &text) {
        bool taken = false;
        runCommand([this, &text, &taken] { taken = templatesDropped(text); });
        return taken;
    });

    // Export to… is on the results list's menu, and its shortcut works anywhere in the window.
    m_exportToAction = new QAction(Messages::exportToAction(), this);
    m_exportToAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    m_exportToAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_exportToAction);
    m_controls.resultsView->contextMenu()->addSeparator();
    m_controls.resultsView->contextMenu()->addAction(m_exportToAction);
    connect(m_exportToAction, &QAction::triggered, this,
            [this] { runCommand([this] { exportToTriggered(); }); });

    // Undo and Redo head both lists' menus. Their keys work where a list or a button has the
    // focus: a text field keeps its own undo.
    m_undoAction = new QAction(this);
    m_undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redoAction = new QAction(this);
    m_redoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction *action : {m_undoAction, m_redoAction}) {
        action->setShortcutContext(Qt::WidgetShortcut);
        for (QWidget *control : std::initializer_list<QWidget *>{
                 m_controls.bufferView, m_controls.resultsView, m_controls.addButton,
                 m_controls.ruleButton, m_controls.continueButton, m_controls.exportButton,
                 m_controls.exitButton})
            control->addAction(action);
    }
    for (EntryListView *view : {m_controls.bufferView, m_controls.resultsView}) {
        QMenu *menu = view->contextMenu();
        QAction *first = menu->actions().value(0);
        menu->insertActions(first, {m_undoAction, m_redoAction});
        menu->insertSeparator(first);
    }
    connect(m_undoAction, &QAction::triggered, this,
            [this] { runCommand([this] { undoTriggered(); }); });
    connect(m_redoAction, &QAction::triggered, this,
            [this] { runCommand([this] { redoTriggered(); }); });
    connect(&m_expansionModel, &ExpansionModel::undoStepsChanged, this,
            &MainWindow::enableCommands);
    // The menus show the keys of their items, whatever the platform's habit.
    for (QAction *action : {m_undoAction, m_redoAction, m_pasteTemplatesAction, m_exportToAction})
        action->setShortcutVisibleInContextMenu(true);
    // Where Export writes, said before it does.
    m_controls.exportButton->setToolTip(Messages::exportToolTip(exportFilePath()));
}

void MainWindow::connectCommands()
{
    bindCommand(m_controls.addButton, &MainWindow::addClicked);
    bindCommand(m_controls.ruleButton, &MainWindow::ruleClicked);
    bindCommand(m_controls.continueButton, &MainWindow::continueClicked);
    bindCommand(m_controls.exportButton, &MainWindow::exportClicked);
    bindCommand(m_controls.exitButton, &MainWindow::exitClicked);
    // Every edit of the typed count and every pick from the list rewrite the pattern.
    connect(m_controls.digitCountBox, &QComboBox::editTextChanged, this,
            &MainWindow::digitCountChanged);
    connect(m_controls.digitCountBox, &QComboBox::activated, this, &MainWindow::digitCountChanged);
    // What the rule would make follows every change of its fields and of the buffer.
    m_ruleToolTip = m_controls.ruleButton->toolTip();
    for (TextField *field : {m_controls.prefixField, m_controls.suffixField, m_controls.fromField,
                             m_controls.toField, m_controls.patternField})
        connect(field, &TextField::textChanged, this, &MainWindow::showRuleForecast);
    connect(&m_expansionModel, &ExpansionModel::appended, this, &MainWindow::showRuleForecast);
    connect(&m_expansionModel, &ExpansionModel::reset, this, &MainWindow::showRuleForecast);
}

void MainWindow::enableCommands()
{
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const bool pending = m_expansionModel.phase() == ExpansionModel::Phase::ResultsPending;
    m_controls.continueButton->setEnabled(pending && !m_working);
    m_controls.ruleButton->setEnabled(!pending && !m_working);
    for (QPushButton *button :
         {m_controls.addButton, m_controls.exportButton, m_controls.exitButton})
        button->setEnabled(!m_working);
    m_exportToAction->setEnabled(!m_working);
    m_pasteTemplatesAction->setEnabled(!m_working);
    m_controls.bufferView->setTakesDrops(!m_working);
    const std::optional<UndoCommand> undo = m_expansionModel.undoCommand();
    const std::optional<UndoCommand> redo = m_expansionModel.redoCommand();
    m_undoAction->setText(Messages::undoAction(undo));
    m_undoAction->setEnabled(undo && !m_working);
    m_redoAction->setText(Messages::redoAction(redo));
    m_redoAction->setEnabled(redo && !m_working);
    showRuleForecast();
    keepFocusOnCommand(focus);
}

void MainWindow::keepFocusOnCommand(QWidget *focus)
{
    if (!focus || focus->window() != this)
        return;
    // Apply or Continue that the phase has disabled hands the focus to the one it enabled, not
    // to the next control in the tab order (Exit, which the next key would press).
    if (!focus->isEnabled()
        && (focus == m_controls.ruleButton || focus == m_controls.continueButton)) {
        QPushButton *enabled =
            m_controls.ruleButton->isEnabled() ? m_controls.ruleButton : m_controls.continueButton;
        if (enabled->isEnabled())
            enabled->setFocus(Qt::OtherFocusReason);
    } else if (focus->isEnabled() && !focus->hasFocus()) {
        // It left a control that work disabled meanwhile.
        focus->setFocus(Qt::OtherFocusReason);
    }
}

template<typename Job>
WorkOutcome MainWindow::runWork(const ProgressLabel &label, Job &job)
{
    const QPointer<QWidget> focus = QApplication::focusWidget();
    m_working = true;
    m_stopWork = std::stop_source();
    enableCommands();
    const WorkOutcome outcome =
        runJobBesideEventLoop(this, label, job, m_progressDelay, m_stopWork);
    m_working = false;
    enableCommands();
    keepFocusOnCommand(focus);
    if (m_closeRequested) {
        // Work that ended before the request reached it is of no more interest either.
        close();
        return WorkOutcome::Cancelled;
    }
    return outcome;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_working) {
        // The work stops at its next step and is undone; the window closes at once: undoing an
        // export drops its file, which can take the file system a second or two. The program
        // ends once the work has been undone (the nested event loop of the work ends first).
        m_closeRequested = true;
        m_stopWork.request_stop();
        // Its progress goes with it.
        const QList<QWidget *> owned = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *child : owned) {
            if (child->isWindow())
                child->hide();
        }
    }
    event->accept();
}

void MainWindow::showMessage(QMessageBox::Icon icon, const QString &text)
{
    QMessageBox box(icon, ApplicationTitle, text, QMessageBox::Ok, this);
    box.exec();
}

bool MainWindow::askQuestion(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, ApplicationTitle, text,
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void MainWindow::addClicked()
{
    if (const std::optional<ListError> error = m_expansionModel.AddTemplate(
            m_controls.templateField->text(), ExpansionLimits::ofThisMachine()))
        showMessage(QMessageBox::Warning, RefusalTexts::addTemplateRefused(*error));
}

ChangeRuleTexts MainWindow::ruleTexts() const
{
    return {.Prefix = m_controls.prefixField->text(),
            .Suffix = m_controls.suffixField->text(),
            .From = m_controls.fromField->text(),
            .To = m_controls.toField->text(),
            .Pattern = m_controls.patternField->text()};
}

void MainWindow::showRuleForecast()
{
    const auto forecast =
        m_expansionModel.forecastRule(ruleTexts(), QLocale(), ExpansionLimits::ofThisMachine());
    const QString text =
        std::holds_alternative<RuleError>(forecast)
            ? Messages::ruleForecastRefused(std::get<RuleError>(forecast))
            : Messages::ruleForecast(std::get<ExpansionModel::RuleForecast>(forecast));
    QPushButton *rule = m_controls.ruleButton;
    rule->setToolTip(m_ruleToolTip + u'\n' + text);
    rule->setAccessibleDescription(text);
}

void MainWindow::ruleClicked()
{
    const ExpansionLimits limits = ExpansionLimits::ofThisMachine();
    // A rule that found too little memory is tried again where steps to undo let go of enough,
    // the oldest first.
    const auto refused = [this, &limits](const RuleError &error) {
        if (error.problem == RuleProblem::NotEnoughMemory && error.bytes > 0
            && m_expansionModel.letUndoStepsGoFor(error.bytes, limits)) {
            ruleClicked();
            return;
        }
        showMessage(QMessageBox::Warning, RefusalTexts::ruleRefused(error));
        focusFieldAtFault(error);
    };
    auto prepared = m_expansionModel.PrepareRule(ruleTexts(), QLocale(), limits);
    if (const auto *error = std::get_if<RuleError>(&prepared)) {
        refused(*error);
        return;
    }
    auto &application = std::get<RuleApplication>(prepared);
    // A cancelled or failed application is dropped: the lists were not touched.
    switch (
        runWork([](qint64 done, qint64 total, bool) { return Messages::ruleProgress(done, total); },
                application)) {
    case WorkOutcome::Finished:
    case WorkOutcome::Cancelled:
        break;
    case WorkOutcome::Failed: {
        const RuleError failure = application.failure();
        prepared = failure; // drops the application and its hold on the lists
        refused(failure);
        break;
    }
    }
}

// Where a refused rule is mended: the field it names, its text selected to be typed over.
void MainWindow::focusFieldAtFault(const RuleError &error)
{
    TextField *field = nullptr;
    switch (error.problem) {
    case RuleProblem::FromNotANumber:
    case RuleProblem::FromAboveTo:
        field = m_controls.fromField;
        break;
    case RuleProblem::StepsNotExact:
        field = error.field == RuleField::To ? m_controls.toField : m_controls.fromField;
        break;
    case RuleProblem::ToNotANumber:
    case RuleProblem::StepsMissTo:
    // Too many entries, or too much memory for them: the range is too long.
    case RuleProblem::TooManyEntries:
    case RuleProblem::NotEnoughMemory:
        field = m_controls.toField;
        break;
    case RuleProblem::WrongPhase:
    case RuleProblem::RuleInProgress:
    case RuleProblem::StepNotANumber: // the window's rules count in steps of 1
    case RuleProblem::StepIsZero:
        return;
    }
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

void MainWindow::continueClicked()
{
    if (const std::optional<ListError> error =
            m_expansionModel.ContinueWithResults(ExpansionLimits::ofThisMachine()))
        showMessage(QMessageBox::Warning, RefusalTexts::continueRefused(*error));
}

void MainWindow::exportClicked()
{
    exportTo(exportFilePath());
}

void MainWindow::exportTo(const QString &path)
{
    ResultsExport exporter(m_expansionModel.results(), path);
    // The figure the export checks the free space with: reading every entry would take seconds.
    const auto bytes = qint64(exporter.leastBytes());
    const auto label = [bytes](qint64 done, qint64 total, bool finishing) {
        const qint64 doneBytes =
            total == 0 ? 0 : qint64(double(bytes) * double(done) / double(total));
        return Messages::exportProgress(doneBytes, bytes, finishing);
    };
    switch (runWork(label, exporter)) {
    case WorkOutcome::Finished:
        m_lastExportFolder = QFileInfo(exporter.path()).absolutePath();
        showSaved(exporter);
        break;
    case WorkOutcome::Cancelled:
        if (!m_closeRequested)
            showMessage(QMessageBox::Information, Messages::exportCancelled());
        break;
    case WorkOutcome::Failed:
        if (exporter.refusedForRights() && path == exportFilePath()) {
            const QString instead = documentsExportPath();
            if (askQuestion(Messages::exportRefusedForRights({path, instead})))
                exportTo(instead);
            break;
        }
        showMessage(QMessageBox::Warning, Messages::exportFailed(exporter.failure()));
        break;
    }
}

void MainWindow::exitClicked()
{
    close();
}

void MainWindow::digitCountChanged()
{
    // While the count is being typed it may be no number yet: the pattern then stays.
    if (const std::optional<DigitCount> count =
            ParseDigitCount(m_controls.digitCountBox->currentText()))
        m_controls.patternField->setText(ZeroPattern(*count));
}

void MainWindow::addLines(const QString &text, UndoCommand command)
{
    if (const std::optional<ListError> error =
            m_expansionModel.AddTemplates(text, ExpansionLimits::ofThisMachine(), command))
        showMessage(QMessageBox::Warning, RefusalTexts::templatesRefused(*error));
}

void MainWindow::pasteTemplatesTriggered()
{
    addLines(QGuiApplication::clipboard()->text(), UndoCommand::PasteTemplates);
}

bool MainWindow::templatesDropped(const std::variant<QString, FileRefusal> &text)
{
    // Added while the drop lasts, so that the program it came from hears whether its text was
    // taken; a refusal is shown once the drop has ended, not to keep that program waiting.
    QString refusal;
    if (const auto *file = std::get_if<FileRefusal>(&text))
        refusal = Messages::dropRefused(*file);
    else if (const std::optional<ListError> error = m_expansionModel.AddTemplates(
                 std::get<QString>(text), ExpansionLimits::ofThisMachine(), UndoCommand::Drop))
        refusal = RefusalTexts::templatesRefused(*error);
    if (refusal.isEmpty())
        return true;
    QMetaObject::invokeMethod(
        this, [this, refusal] { showMessage(QMessageBox::Warning, refusal); },
        Qt::QueuedConnection);
    return false;
}

void MainWindow::exportToTriggered()
{
    // The dialog is gone before the export starts: its name completion, still reading a folder,
    // would otherwise open over the box after the export and take the keys meant for it.
    const QString path = askExportPath();
    if (!path.isEmpty())
        exportTo(path);
}

QString MainWindow::askExportPath()
{
    // What the dialog keeps of itself is taken back once it is gone.
    const QtSettingsRestorer settingsKept;
    // The platform's own dialog, where it has one.
    QFileDialog dialog(this, Messages::exportToTitle());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(Messages::exportFileTypes().split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    QString folder = m_lastExportFolder;
    if (folder.isEmpty()) {
#if defined(Q_OS_WIN)
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#else
        folder = QDir::homePath();
#endif
    }
    dialog.setDirectory(folder);
    dialog.selectFile(QFileInfo(exportFilePath()).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void MainWindow::showSaved(const ResultsExport &exporter)
{
    const QString &path = exporter.path();
    QMessageBox box(
        QMessageBox::NoIcon, ApplicationTitle,
        Messages::exportSaved(path, exporter.totalEntries(), exporter.replacedCharacters()),
        QMessageBox::Ok, this);
    QPushButton *openFolder = box.addButton(Messages::openFolder(), QMessageBox::ActionRole);
    // Enter and Escape still mean OK.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    if (box.clickedButton() == openFolder)
        showFolderOf(path);
}

void MainWindow::showFolderOf(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
#if defined(Q_OS_WIN)
    // Explorer opens the folder with the file selected: the one in the Windows folder, not one
    // that the search for a bare name finds first in the program's folder or the current one.
    std::array<wchar_t, MAX_PATH> windowsFolder{};
    const UINT length = GetWindowsDirectoryW(windowsFolder.data(), UINT(windowsFolder.size()));
    QProcess explorer;
    explorer.setProgram(QString::fromWCharArray(windowsFolder.data(), qsizetype(length))
                        + QStringLiteral("\\explorer.exe"));
    explorer.setNativeArguments(
        QStringLiteral("/select,\"%1\"")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
    if (explorer.startDetached())
        return;
#else
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return;
#endif
    showMessage(QMessageBox::Warning, Messages::folderNotShown(folder));
}

void MainWindow::undoTriggered()
{
    stepThroughHistory(true);
}

void MainWindow::redoTriggered()
{
    stepThroughHistory(false);
}

void MainWindow::stepThroughHistory(bool back)
{
    const std::optional<UndoCommand> command =
        back ? m_expansionModel.undoCommand() : m_expansionModel.redoCommand();
    if (!command)
        return;
    const ExpansionLimits limits = ExpansionLimits::ofThisMachine();
    if (back ? m_expansionModel.undo(limits) : m_expansionModel.redo(limits)) {
        showMessage(QMessageBox::Warning, Messages::undoRefused(*command, back));
        return;
    }
    announce(Messages::stepTaken(*command, back, m_expansionModel.buffer().count(),
                                 m_expansionModel.results().count()));
}

void MainWindow::announce(const QString &text)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus->window() != this)
        focus = m_controls.bufferView;
    // A list says its count again at its next change; a button its own description once the
    // focus leaves it.
    const QString own = focus->accessibleDescription();
    focus->setAccessibleDescription(text);
    if (qobject_cast<QPushButton *>(focus)) {
        connect(
            qApp, &QApplication::focusChanged, focus,
            [focus, own] { focus->setAccessibleDescription(own); }, Qt::SingleShotConnection);
    }
}
