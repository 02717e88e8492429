#pragma once

#include "messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>

enum class WorkOutcome { Finished, Cancelled, Failed };

// Runs a long job in slices on the window's thread. Once the job has run for showAfter, a modal
// progress dialog with a Cancel button appears and the window is repainted between slices;
// short jobs finish without one. The job stops as cancelled when the dialog is cancelled or
// stopRequested is set by an event handled between slices. A job offers totalEntries(),
// doneEntries(), isFinished() and sliceEntries(), the entries of a slice that takes a few tens
// of milliseconds; step(budget) does up to budget more entries and returns false when the job
// failed.
template<typename Job, typename Step>
WorkOutcome runStepwise(QWidget *parent, const QString &label, const Job &job,
                        std::chrono::milliseconds showAfter, const bool &stopRequested, Step &&step)
{
    const qsizetype Slice = job.sliceEntries();
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> progress;
    while (!job.isFinished()) {
        if (!step(Slice))
            return WorkOutcome::Failed;
        if (!progress && !job.isFinished()
            && std::chrono::milliseconds(clock.elapsed()) >= showAfter) {
            progress = std::make_unique<QProgressDialog>(label, QProgressDialog::tr("Cancel"), 0,
                                                         int(job.totalEntries()), parent);
            progress->setWindowTitle(ApplicationTitle);
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
            progress->setAutoReset(false);
            progress->setAutoClose(false);
            progress->show();
        }
        if (progress) {
            progress->setValue(int(job.doneEntries()));
            QCoreApplication::processEvents();
            if (progress->wasCanceled() || stopRequested)
                return WorkOutcome::Cancelled;
        }
    }
    return WorkOutcome::Finished;
}
