#pragma once

#include "core/expansion_model.h"

#include <QMessageBox>
#include <QWidget>

#include <chrono>

class EntryListModel;
class QComboBox;
class QLineEdit;
class QListView;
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

private:
    void buildControls();
    void connectCommands();
    void showPhase();
    ExpansionLimits ruleLimits() const;
    void showMessage(QMessageBox::Icon icon, const QString &text);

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

    QLineEdit *m_source = nullptr;
    QLineEdit *m_prefix = nullptr;
    QLineEdit *m_suffix = nullptr;
    QLineEdit *m_from = nullptr;
    QLineEdit *m_to = nullptr;
    QLineEdit *m_pattern = nullptr;
    QComboBox *m_digits = nullptr;
    QListView *m_buffer = nullptr;
    QListView *m_results = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_rule = nullptr;
    QPushButton *m_continue = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_exit = nullptr;
};
