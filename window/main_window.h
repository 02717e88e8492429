#pragma once

#include "core/expansion_model.h"

#include <QMessageBox>
#include <QWidget>

#include <chrono>

enum class WorkOutcome;
class EntryListModel;
class QComboBox;
class QLineEdit;
class EntryListView;
class QPushButton;

// frmMain, the program's one window: the template field, the buffer and results lists, the
// fields of the change rule and the command buttons. Each button runs one operation of the
// expansion model; the lists show the model's own lists.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    const ExpansionModel &model() const { return m_model; }

    // How long an operation runs before it shows its progress and a Cancel button.
    void setProgressDelay(std::chrono::milliseconds delay) { m_progressDelay = delay; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void connectCommands();
    void showPhase();
    void showMessage(QMessageBox::Icon icon, const QString &text);
    // Connects a button to its command, which does not start while other work runs.
    void bindCommand(QPushButton *button, void (MainWindow::*command)());
    // Runs a long job with its progress shown; no command starts and the command buttons are
    // disabled meanwhile. Closing the window cancels the job and then ends the program.
    template<typename Job, typename Step>
    WorkOutcome runWork(const QString &label, const Job &job, Step &&step);

    void addTemplate();
    void applyRule();
    void continueWithResults();
    void exportResults();
    void exitProgram();
    void updatePattern();

    ExpansionModel m_model;
    EntryListModel *m_bufferModel = nullptr;
    EntryListModel *m_resultsModel = nullptr;
    std::chrono::milliseconds m_progressDelay{500};
    bool m_working = false;
    bool m_closeRequested = false;

    QLineEdit *m_source = nullptr;
    QLineEdit *m_prefix = nullptr;
    QLineEdit *m_suffix = nullptr;
    QLineEdit *m_from = nullptr;
    QLineEdit *m_to = nullptr;
    QLineEdit *m_pattern = nullptr;
    QComboBox *m_digits = nullptr;
    EntryListView *m_buffer = nullptr;
    EntryListView *m_results = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_rule = nullptr;
    QPushButton *m_continue = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_exit = nullptr;
};
