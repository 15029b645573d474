#include "start_failure_dialog.hpp"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

#include "backup/backup_reader.hpp"
#include "backup/backup_restore.hpp"
#include "foundation/clock.hpp"
#include "foundation/log.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik::StartFailureDialog {

namespace {

QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

// Ctrl+Q quits from every window; in a dialog of a start that cannot go on it chooses Quit.
void quitsOnCtrlQ(QMessageBox& alert, QAbstractButton* quit) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &alert);
    QObject::connect(shortcut, &QShortcut::activated, quit, &QAbstractButton::click);
}

}  // namespace

StartFailureRecovery::Action present(const std::string& message, const std::vector<StartFailureRecovery::Action>& actions,
                                     const std::optional<std::filesystem::path>& dataDirectory, bool keepsTodaysSettings) {
    for (;;) {
        QMessageBox alert;
        alert.setIcon(QMessageBox::Critical);
        alert.setWindowTitle(QStringLiteral("Tarvik"));
        alert.setText(text(StartFailureRecovery::title));
        alert.setInformativeText(QString::fromStdString(message));
        // One role for every button keeps them in the list's order, left to right, the default
        // first, under every desktop's button layout, as in the unreadable-settings dialog.
        std::vector<QPushButton*> buttons;
        for (const StartFailureRecovery::Action action : actions) {
            buttons.push_back(alert.addButton(QString::fromStdString(StartFailureRecovery::buttonTitle(action)),
                                              QMessageBox::ActionRole));
        }
        if (!buttons.empty()) alert.setDefaultButton(buttons.front());
        for (size_t index = 0; index < buttons.size(); ++index) {
            if (actions[index] != StartFailureRecovery::Action::quit) continue;
            quitsOnCtrlQ(alert, buttons[index]);
            alert.setEscapeButton(buttons[index]);
        }
        alert.exec();
        StartFailureRecovery::Action chosen = StartFailureRecovery::Action::quit;
        for (size_t index = 0; index < buttons.size(); ++index) {
            if (alert.clickedButton() == buttons[index]) chosen = actions[index];
        }
        if (chosen != StartFailureRecovery::Action::restore || !dataDirectory) return chosen;
        if (prepareRestore(*dataDirectory, keepsTodaysSettings)) return StartFailureRecovery::Action::quit;
    }
}

bool prepareRestore(const std::filesystem::path& dataDirectory, bool keepsTodaysSettings) {
    QFileDialog panel;
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setNameFilter(QStringLiteral("Tarvik backups (*.") + text(StartFailureRecovery::backupExtension) + QStringLiteral(")"));
    panel.setLabelText(QFileDialog::Accept, text(StartFailureRecovery::chooseBackupPrompt));
    const std::filesystem::path backups = BackupLocation::directory(dataDirectory);
    std::error_code error;
    if (std::filesystem::is_directory(backups, error)) panel.setDirectory(QString::fromStdString(backups.string()));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return false;
    const std::filesystem::path archive = panel.selectedFiles().front().toStdString();

    QMessageBox confirm;
    confirm.setWindowTitle(QStringLiteral("Tarvik"));
    confirm.setText(QStringLiteral("Restore from a backup?"));
    confirm.setInformativeText(QString::fromStdString(StartFailureRecovery::restoreConfirmation(keepsTodaysSettings)));
    QPushButton* restore = confirm.addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole);
    confirm.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    confirm.setDefaultButton(restore);
    confirm.exec();
    if (confirm.clickedButton() != restore) return false;

    try {
        BackupRestore(dataDirectory).prepareRestore(archive, SystemWallClock().now());
        return true;
    } catch (const std::exception& failure) {
        // The person reads what to do about it; what went wrong inside goes to the log.
        log(appSubsystem, "", LogLevel::error, "Tarvik could not stage a restore: {}", {Private{failure.what()}});
        QMessageBox alert;
        alert.setIcon(QMessageBox::Warning);
        alert.setWindowTitle(QStringLiteral("Tarvik"));
        alert.setText(QStringLiteral("Tarvik couldn't restore this backup"));
        alert.setInformativeText(QString::fromStdString(AppViewModel::restoreFailureMessage(std::current_exception())));
        alert.exec();
        return false;
    }
}

bool confirmFreshStateAfterCorruption(const std::filesystem::path& backupPath, const std::string& reason,
                                      const std::filesystem::path& dataDirectory) {
    for (;;) {
        QMessageBox alert;
        alert.setIcon(QMessageBox::Warning);
        alert.setWindowTitle(QStringLiteral("Tarvik"));
        alert.setText(QStringLiteral("Tarvik couldn't read its saved settings"));
        alert.setInformativeText(QStringLiteral("The unreadable file was preserved at ") +
                                 QString::fromStdString(backupPath.string()) + QStringLiteral(".\n\n") +
                                 QString::fromStdString(reason) +
                                 QStringLiteral("\n\nStart with fresh settings, restore a backup, or quit without "
                                                "changing the original file."));
        // One role for all three keeps them in this order, left to right, under every desktop's
        // button layout (which would otherwise group and reverse them by role); Return and
        // Escape are named instead.
        QPushButton* fresh = alert.addButton(QStringLiteral("Start Fresh"), QMessageBox::ActionRole);
        QPushButton* restore =
            alert.addButton(QString::fromStdString(StartFailureRecovery::buttonTitle(StartFailureRecovery::Action::restore)),
                            QMessageBox::ActionRole);
        QPushButton* quit = alert.addButton(QStringLiteral("Quit"), QMessageBox::ActionRole);
        quitsOnCtrlQ(alert, quit);
        alert.setDefaultButton(fresh);
        alert.setEscapeButton(quit);
        alert.exec();
        if (alert.clickedButton() == fresh) return true;
        if (alert.clickedButton() != restore) return false;
        if (prepareRestore(dataDirectory, false)) return false;
    }
}

}  // namespace tarvik::StartFailureDialog
