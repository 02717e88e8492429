#include "main_window.h"

#include "control_table.h"
#include "entry_list_model.h"
#include "entry_list_view.h"
#include "messages.h"
#include "single_line_validator.h"
#include "stepwise_work.h"
#include "twips.h"

#include "core/numeric_text.h"
#include "export/results_export.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

namespace {

QWidget *createControl(const ControlRow &row, QWidget *parent)
{
    const QString caption = QString::fromUtf8(row.caption);
    switch (row.kind) {
    case ControlKind::TextBox: {
        auto *field = new QLineEdit(caption, parent);
        // A field keeps whatever is pasted into it, as long as memory allows, on one line.
        field->setMaxLength(std::numeric_limits<int>::max());
        field->setValidator(new SingleLineValidator(field));
        return field;
    }
    case ControlKind::Button: {
        auto *button = new QPushButton(caption, parent);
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

// A label whose field covers part of its box shows only the part in front of the field. Where
// the default font is wider than the one the layout was made for, the labels that do not fit
// there get one smaller font, the largest in which all of them fit, so that they look alike;
// places and sizes stay as they are.
void fitLabelsBesideFields(const QList<QLabel *> &labels)
{
    constexpr qreal SmallestPointSize = 6.0;
    std::vector<QLabel *> tooWide;
    qreal size = 0;
    for (QLabel *label : labels) {
        QFont font = label->font();
        const int room = uncoveredWidth(label);
        if (QFontMetrics(font).horizontalAdvance(label->text()) <= room)
            continue;
        tooWide.push_back(label);
        if (size == 0)
            size = font.pointSizeF();
        while (size > SmallestPointSize) {
            font.setPointSizeF(size);
            if (QFontMetrics(font).horizontalAdvance(label->text()) <= room)
                break;
            size -= 0.25;
        }
    }
    for (QLabel *label : tooWide) {
        QFont font = label->font();
        font.setPointSizeF(std::max(size, SmallestPointSize));
        label->setFont(font);
    }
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
    setFixedSize(TwipsToPixels(ClientWidthTwips), TwipsToPixels(ClientHeightTwips));

    buildControls();
    m_bufferModel = new EntryListModel(m_model, ExpansionModel::List::Buffer, this);
    m_resultsModel = new EntryListModel(m_model, ExpansionModel::List::Results, this);
    m_buffer->setModel(m_bufferModel);
    m_results->setModel(m_resultsModel);
    connectCommands();
    connect(&m_model, &ExpansionModel::phaseChanged, this, &MainWindow::showPhase);
    showPhase();
    m_exit->setFocus(); // the first control in tab order that can take it
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    QWidget *frame = nullptr;
    std::vector<std::pair<int, QWidget *>> tabOrder;
    for (const ControlRow &row : MainWindowControls) {
        QWidget *parent = row.parent == ControlParent::InFrame ? frame : this;
        QWidget *control = createControl(row, parent);
        control->setObjectName(QString::fromLatin1(row.name));
        control->setGeometry(TwipsRect(row.left, row.top, row.width, row.height));
        if (row.accessibleName)
            control->setAccessibleName(QString::fromUtf8(row.accessibleName));
        if (row.toolTip)
            control->setToolTip(QString::fromUtf8(row.toolTip));
        if (row.kind == ControlKind::Frame)
            frame = control;
        // Where a label reaches under the field beside it, the field is drawn on top.
        if (row.kind == ControlKind::Label)
            control->lower();
        if (control->focusPolicy() != Qt::NoFocus)
            tabOrder.emplace_back(row.tabOrder, control);
    }
    fitLabelsBesideFields(findChildren<QLabel *>());
    std::sort(tabOrder.begin(), tabOrder.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1].second, tabOrder[i].second);

    m_source = findChild<QLineEdit *>(QStringLiteral("txtSource"));
    m_prefix = findChild<QLineEdit *>(QStringLiteral("txtPre"));
    m_suffix = findChild<QLineEdit *>(QStringLiteral("txtPro"));
    m_from = findChild<QLineEdit *>(QStringLiteral("txtMin"));
    m_to = findChild<QLineEdit *>(QStringLiteral("txtMax"));
    m_pattern = findChild<QLineEdit *>(QStringLiteral("txtFormat"));
    m_digits = findChild<QComboBox *>(QStringLiteral("Combo1"));
    m_buffer = findChild<EntryListView *>(QStringLiteral("lstBuff"));
    m_results = findChild<EntryListView *>(QStringLiteral("lstLastLay"));
    m_add = findChild<QPushButton *>(QStringLiteral("cmdAdd"));
    m_rule = findChild<QPushButton *>(QStringLiteral("cmdRule"));
    m_continue = findChild<QPushButton *>(QStringLiteral("cmdContinue"));
    m_export = findChild<QPushButton *>(QStringLiteral("cmdExport"));
    m_exit = findChild<QPushButton *>(QStringLiteral("Command1"));
}

void MainWindow::bindCommand(QPushButton *button, void (MainWindow::*command)())
{
    // A click can also come while work runs: from a screen reader's press, or queued before.
    connect(button, &QPushButton::clicked, this, [this, command] {
        if (m_working)
            return;
        // The operations change nothing when memory runs out; what else runs short is caught
        // here, before it could reach the event loop.
        try {
            (this->*command)();
        } catch (const std::bad_alloc &) {
            showMessage(QMessageBox::Warning, CommandShortageText());
        }
    });
}

void MainWindow::connectCommands()
{
    bindCommand(m_add, &MainWindow::addTemplate);
    bindCommand(m_rule, &MainWindow::applyRule);
    bindCommand(m_continue, &MainWindow::continueWithResults);
    bindCommand(m_export, &MainWindow::exportResults);
    bindCommand(m_exit, &MainWindow::exitProgram);
    // Every edit of the typed count and every pick from the list rewrite the pattern.
    connect(m_digits, &QComboBox::editTextChanged, this, &MainWindow::updatePattern);
    connect(m_digits, &QComboBox::activated, this, &MainWindow::updatePattern);
}

void MainWindow::showPhase()
{
    const bool pending = m_model.phase() == ExpansionModel::Phase::ResultsPending;
    m_continue->setEnabled(pending && !m_working);
    m_rule->setEnabled(!pending && !m_working);
    for (QPushButton *button : {m_add, m_export, m_exit})
        button->setEnabled(!m_working);
}

template<typename Job, typename Step>
WorkOutcome MainWindow::runWork(const QString &label, const Job &job, Step &&step)
{
    m_working = true;
    showPhase();
    const WorkOutcome outcome =
        RunStepwise(this, label, job, m_progressDelay, m_closeRequested, step);
    m_working = false;
    showPhase();
    return outcome;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_working) {
        // The work stops at its next slice; the window closes once it has been undone.
        m_closeRequested = true;
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::showMessage(QMessageBox::Icon icon, const QString &text)
{
    QMessageBox box(icon, ApplicationTitle, text, QMessageBox::Ok, this);
    box.exec();
}

void MainWindow::addTemplate()
{
    if (m_model.AddTemplate(m_source->text(), ExpansionLimits::ofThisMachine()))
        showMessage(QMessageBox::Warning, AddTemplateShortageText());
}

void MainWindow::applyRule()
{
    const ChangeRuleTexts texts{m_to->text(), m_pattern->text(), m_from->text(), m_prefix->text(),
                                m_suffix->text()};
    auto prepared = m_model.PrepareRule(texts, QLocale(), ExpansionLimits::ofThisMachine());
    if (const auto *error = std::get_if<RuleError>(&prepared)) {
        showMessage(QMessageBox::Warning, RuleErrorText(*error));
        return;
    }
    auto &expansion = std::get<RuleExpansion>(prepared);
    const WorkOutcome outcome =
        runWork(tr("Applying the change rule…"), expansion,
                [&expansion](qsizetype budget) { return expansion.produce(budget); });
    // A cancelled or failed expansion is dropped: the lists were not touched.
    if (outcome == WorkOutcome::Cancelled && m_closeRequested) {
        close();
        return;
    }
    if (outcome == WorkOutcome::Failed) {
        showMessage(QMessageBox::Warning,
                    RuleErrorText({RuleProblem::NotEnoughMemory, expansion.totalEntries()}));
        return;
    }
    if (outcome != WorkOutcome::Finished)
        return;

    m_model.CompleteRule(std::move(expansion));
}

void MainWindow::continueWithResults()
{
    if (m_model.ContinueWithResults())
        showMessage(QMessageBox::Warning, ContinueShortageText());
}

void MainWindow::exportResults()
{
    ResultsExport exporter(m_model.results());
    if (!exporter.open()) {
        showMessage(QMessageBox::Warning, ExportFailedText(exporter.errorString()));
        return;
    }
    const WorkOutcome outcome =
        runWork(tr("Exporting the results…"), exporter,
                [&exporter](qsizetype budget) { return exporter.write(budget); });
    if (outcome == WorkOutcome::Cancelled) {
        exporter.cancel();
        if (m_closeRequested)
            close();
        else
            showMessage(QMessageBox::Information, ExportCancelledText());
        return;
    }
    if (outcome == WorkOutcome::Failed || !exporter.commit()) {
        exporter.cancel();
        showMessage(QMessageBox::Warning, ExportFailedText(exporter.errorString()));
        return;
    }
    showMessage(QMessageBox::NoIcon, ExportSavedText(exporter.path(), exporter.totalEntries(),
                                                     exporter.replacedCharacters()));
}

void MainWindow::exitProgram()
{
    close();
}

void MainWindow::updatePattern()
{
    // While the count is being typed it may be no number yet: the pattern then stays.
    if (const std::optional<DigitCount> count = ParseDigitCount(m_digits->currentText()))
        m_pattern->setText(ZeroPattern(*count));
}
