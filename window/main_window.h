#pragma once

#include "control_table.h"
#include "dropped_text.h"
#include "stepwise_work.h"

#include "core/expansion_model.h"
#include "core/stepped_job.h"

#include <QMessageBox>
#include <QWidget>

#include <chrono>
#include <functional>
#include <stop_token>
#include <variant>

class EntryListModel;
class QAction;
class QLabel;
class ResultsExport;

// frmMain, the program's one window: the template field, the buffer and results lists, the
// fields of the change rule and the command buttons. Each button's handler runs one operation
// of the expansion model and shows its messages; the lists follow the model by themselves.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    const ExpansionModel &expansionModel() const { return m_expansionModel; }

    // How long an operation runs before it shows its progress and a Cancel button.
    void setProgressDelay(std::chrono::milliseconds delay) { m_progressDelay = delay; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void connectCommands();
    // Enables the buttons of the commands the phase allows, and none while work runs.
    void enableCommands();
    // Where the focus goes once the commands were enabled anew, from the control that had it.
    void keepFocusOnCommand(QWidget *focus);
    void focusFieldAtFault(const RuleError &error);
    void showMessage(QMessageBox::Icon icon, const QString &text);
    // A warning that asks Yes or No; true for Yes.
    bool askQuestion(const QString &text);
    // Connects a button to its handler, which does not start while other work runs.
    void bindCommand(QPushButton *button, void (MainWindow::*handler)());
    // Runs a command's handler unless other work runs, and says when memory ran short.
    void runCommand(const std::function<void()> &handler);
    // The context menus' commands and their shortcuts.
    void addMenuCommands();
    // Runs a job beside the event loop, with its progress shown; no command starts and the
    // command buttons are disabled meanwhile. Closing the window cancels the job and then ends
    // the program.
    //
    // It returns only when the job has ended, but the window's events go on meanwhile in a
    // nested event loop (runJobBesideEventLoop): clicks, keys, drops, menus and the close box
    // all reach their handlers inside this call. Only m_working (checked by runCommand() and
    // enableCommands()) and m_closeRequested (by closeEvent()) keep a second command from
    // starting inside the first; a handler that runs outside runCommand() must check
    // m_working itself.
    template<typename Job>
    WorkOutcome runWork(const ProgressLabel &label, Job &job);

    // The handlers of the buttons' clicks and of the digit count's edits and picks.
    void addClicked();
    void ruleClicked();
    void continueClicked();
    void exportClicked();
    void exitClicked();
    void digitCountChanged();
    void pasteTemplatesTriggered();
    void exportToTriggered();
    // The file Export to… writes, chosen in the save dialog; empty when none was chosen.
    QString askExportPath();
    // Whether the drop's templates were taken.
    bool templatesDropped(const std::variant<QString, FileRefusal> &text);
    // Each line of text as a template, with a message where they are refused; command says
    // how they came.
    void addLines(const QString &text, UndoCommand command);
    // Undo and Redo: the lists back as they were before the last command, or forward again,
    // said to the screen reader.
    void undoTriggered();
    void redoTriggered();
    void stepThroughHistory(bool back);
    // The rule's fields as they are now.
    ChangeRuleTexts ruleTexts() const;
    // Says in Apply's tool tip and accessible description what the rule would make now.
    void showRuleForecast();
    // Says text to the screen reader, as the description of the control that has the focus.
    void announce(const QString &text);
    // The box after an export, whose Open Folder shows the file in the file manager.
    void showSaved(const ResultsExport &exporter);
    void showFolderOf(const QString &path);
    // The export to a path, with its message; offers the Documents folder when the system
    // refuses this user the export file's folder.
    void exportTo(const QString &path);

    ExpansionModel m_expansionModel;
    EntryListModel *m_bufferListModel = nullptr;
    EntryListModel *m_resultsListModel = nullptr;
    MainWindowControls m_controls;
    QAction *m_pasteTemplatesAction = nullptr;
    QAction *m_exportToAction = nullptr;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QString m_ruleToolTip; // Apply's own, above what the rule would make
    QString m_lastExportFolder; // of the last export of this run, where Export to… opens
    std::chrono::milliseconds m_progressDelay{500};
    bool m_working = false; // runWork() runs a job: no command may start (see runWork())
    std::stop_source m_stopWork; // of the work that runs, if any
    bool m_closeRequested = false; // the window was closed while a job ran
};
