#include "main_window.h"

#include "control_table.h"
#include "entry_list_model.h"
#include "messages.h"
#include "stepwise_work.h"
#include "twips.h"

#include "core/numeric_text.h"
#include "export/results_export.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

QWidget *createControl(const ControlRow &row, QWidget *parent)
{
    const QString caption = QString::fromUtf8(row.caption);
    switch (row.kind) {
    case ControlKind::TextBox:
        return new QLineEdit(caption, parent);
    case ControlKind::Button: {
        auto *button = new QPushButton(caption, parent);
        // Enter presses the button that has the focus, as Space does; no button is the default.
        button->setAutoDefault(true);
        return button;
    }
    case ControlKind::ListBox: {
        auto *list = new QListView(parent);
        list->setUniformItemSizes(true);
        // Long lists are laid out a million rows at a time between events, so the window stays
        // responsive while the scroll range grows to the end.
        list->setLayoutMode(QListView::Batched);
        list->setBatchSize(1 << 20);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        return list;
    }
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
        return dropDown;
    }
    }
    Q_UNREACHABLE();
}

// A label whose field covers part of its box shows only the part in front of the field. Where
// the default font is wider than the one the layout was made for, the label's font is made just
// small enough for its caption to fit there; place and size stay as they are.
void fitLabelBesideFields(QLabel *label)
{
    int visibleWidth = label->width();
    for (const QObject *child : label->parentWidget()->children()) {
        const auto *field = qobject_cast<const QWidget *>(child);
        if (!field || field == label || qobject_cast<const QLabel *>(field))
            continue;
        if (field->geometry().intersects(label->geometry()) && field->x() > label->x())
            visibleWidth = std::min(visibleWidth, field->x() - label->x());
    }
    QFont font = label->font();
    const int needed = QFontMetrics(font).horizontalAdvance(label->text());
    if (needed <= visibleWidth)
        return;
    constexpr qreal SmallestPointSize = 6.0;
    for (qreal size = font.pointSizeF() - 0.25; size >= SmallestPointSize; size -= 0.25) {
        font.setPointSizeF(size);
        if (QFontMetrics(font).horizontalAdvance(label->text()) <= visibleWidth)
            break;
    }
    label->setFont(font);
}

// The height of one row of a list view, as its item delegate draws a line of text.
int listRowHeight(const QListView *view)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("0");
    return std::max(
        1,
        view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).height());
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
    m_bufferModel = new EntryListModel(m_model.buffer(), this);
    m_resultsModel = new EntryListModel(m_model.results(), this);
    m_buffer->setModel(m_bufferModel);
    m_results->setModel(m_resultsModel);
    connectCommands();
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
    for (QLabel *label : findChildren<QLabel *>())
        fitLabelBesideFields(label);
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
    m_buffer = findChild<QListView *>(QStringLiteral("lstBuff"));
    m_results = findChild<QListView *>(QStringLiteral("lstLastLay"));
    m_add = findChild<QPushButton *>(QStringLiteral("cmdAdd"));
    m_rule = findChild<QPushButton *>(QStringLiteral("cmdRule"));
    m_continue = findChild<QPushButton *>(QStringLiteral("cmdContinue"));
    m_export = findChild<QPushButton *>(QStringLiteral("cmdExport"));
    m_exit = findChild<QPushButton *>(QStringLiteral("Command1"));
}

void MainWindow::connectCommands()
{
    connect(m_add, &QPushButton::clicked, this, &MainWindow::addTemplate);
    connect(m_rule, &QPushButton::clicked, this, &MainWindow::applyRule);
    connect(m_continue, &QPushButton::clicked, this, &MainWindow::continueWithResults);
    connect(m_export, &QPushButton::clicked, this, &MainWindow::exportResults);
    connect(m_exit, &QPushButton::clicked, this, &MainWindow::exitProgram);
    // Every edit of the typed count and every pick from the list rewrite the pattern.
    connect(m_digits, &QComboBox::editTextChanged, this, &MainWindow::updatePattern);
    connect(m_digits, &QComboBox::activated, this, &MainWindow::updatePattern);
}

void MainWindow::showPhase()
{
    const bool pending = m_model.phase() == ExpansionModel::Phase::ResultsPending;
    m_continue->setEnabled(pending);
    m_rule->setEnabled(!pending);
}

void MainWindow::showMessage(QMessageBox::Icon icon, const QString &text)
{
    QMessageBox box(icon, ApplicationTitle, text, QMessageBox::Ok, this);
    box.exec();
}

void MainWindow::addTemplate()
{
    m_bufferModel->beginAppend(1);
    m_model.AddTemplate(m_source->text());
    m_bufferModel->endAppend();
}

void MainWindow::applyRule()
{
    const ChangeRuleTexts texts{m_to->text(), m_pattern->text(), m_from->text(), m_prefix->text(),
                                m_suffix->text()};
    auto prepared = m_model.PrepareRule(texts, QLocale(), ruleLimits());
    if (const auto *error = std::get_if<RuleError>(&prepared)) {
        showMessage(QMessageBox::Warning, RuleErrorText(*error));
        return;
    }
    auto &expansion = std::get<RuleExpansion>(prepared);
    const WorkOutcome outcome = RunStepwise(this, tr("Applying the change rule…"), expansion,
                                            m_progressDelay, [&expansion](qsizetype budget) {
                                                expansion.produce(budget);
                                                return true;
                                            });
    if (outcome != WorkOutcome::Finished)
        return; // cancelled: the lists were not touched

    m_bufferModel->beginRefill();
    m_resultsModel->beginRefill();
    m_model.CompleteRule(std::move(expansion));
    m_resultsModel->endRefill();
    m_bufferModel->endRefill();
    showPhase();
}

ExpansionLimits MainWindow::ruleLimits() const
{
    // A list view measures its content in int pixels: rows beyond that could not be scrolled to.
    ExpansionLimits limits = ExpansionLimits::ofThisMachine();
    const int rowHeight = std::max(listRowHeight(m_results), listRowHeight(m_buffer));
    limits.maximumEntries =
        std::min<qsizetype>(limits.maximumEntries, std::numeric_limits<int>::max() / rowHeight);
    return limits;
}

void MainWindow::continueWithResults()
{
    m_bufferModel->beginAppend(m_model.results().count());
    m_resultsModel->beginRefill();
    m_model.ContinueWithResults();
    m_resultsModel->endRefill();
    m_bufferModel->endAppend();
    showPhase();
}

void MainWindow::exportResults()
{
    ResultsExport exporter(m_model.results());
    if (!exporter.open()) {
        showMessage(QMessageBox::Warning, ExportFailedText(exporter.errorString()));
        return;
    }
    const WorkOutcome outcome =
        RunStepwise(this, tr("Exporting the results…"), exporter, m_progressDelay,
                    [&exporter](qsizetype budget) { return exporter.write(budget); });
    if (outcome == WorkOutcome::Cancelled) {
        exporter.cancel();
        showMessage(QMessageBox::Information, ExportCancelledText());
        return;
    }
    if (outcome == WorkOutcome::Failed || !exporter.commit()) {
        exporter.cancel();
        showMessage(QMessageBox::Warning, ExportFailedText(exporter.errorString()));
        return;
    }
    showMessage(QMessageBox::NoIcon,
                ExportSavedText(exporter.path(), exporter.replacedCharacters()));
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
