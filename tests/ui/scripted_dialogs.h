#pragma once

// The tests' dialog runner for the main window: records every dialog the
// window runs (class, title, parent, the text file of a viewer) and acts on it
// with the next scripted step, as a user would (typing, ticking, clicking OK),
// without a nested event loop: the dialog's own checks and done() run as in
// exec(). A dialog nobody scripted a step for fails the test and is rejected;
// a step left unused fails the test too.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QString>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "main_window.h"
#include "ui/change_password_dialog.h"
#include "ui/database_name_dialog.h"
#include "ui/password_dialog.h"
#include "ui/text_file_dialog.h"
#include "ui/user_input.h"

namespace vaspen::test {

class ScriptedDialogs {
public:
    using Step = std::function<void(QDialog&)>;

    struct Run {
        QString class_name;
        QString title;
        QWidget* parent;
        // The file of a text viewer; empty for other dialogs.
        std::filesystem::path text_file;
        int result;
    };

    ScriptedDialogs() = default;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;
    ~ScriptedDialogs() {
        if (!steps_.empty()) ADD_FAILURE() << steps_.size() << " scripted dialog step(s) unused";
    }

    void then(Step step) { steps_.push_back(std::move(step)); }

    DialogRunner runner() {
        return [this](QDialog& dialog) { return run(dialog); };
    }

    const std::vector<Run>& runs() const { return runs_; }
    // The last dialog run; none fails the test and reads as an empty record.
    const Run& last_run() const {
        if (!runs_.empty()) return runs_.back();
        ADD_FAILURE() << "no dialog run";
        static const Run none{};
        return none;
    }
    bool pending() const { return !steps_.empty(); }

private:
    int run(QDialog& dialog) {
        Run record{QString::fromLatin1(dialog.metaObject()->className()),
                   dialog.windowTitle(),
                   dialog.parentWidget(),
                   {},
                   QDialog::Rejected};
        if (const auto* viewer = qobject_cast<ui::TextFileDialog*>(&dialog))
            record.text_file = viewer->file_path();
        if (steps_.empty()) {
            ADD_FAILURE() << "unscripted dialog: " << record.title.toStdString();
            dialog.reject();
        } else {
            const Step step = std::move(steps_.front());
            steps_.pop_front();
            dialog.show();
            step(dialog);
            // A dialog left open by its step (a refused input) ends as Escape would.
            if (dialog.isVisible()) dialog.reject();
        }
        record.result = dialog.result();
        runs_.push_back(record);
        return record.result;
    }

    std::deque<Step> steps_;
    std::vector<Run> runs_;
};

// ---- Steps ------------------------------------------------------------------------

inline void close_dialog(QDialog& dialog) { dialog.reject(); }

inline void press_ok(QDialog& dialog) { click(dialog, QDialogButtonBox::Ok); }

// Types the password (and, in setup mode, the confirmation) and presses OK.
inline ScriptedDialogs::Step enter_password(const QString& password,
                                            const std::optional<QString>& confirmation = {}) {
    return [=](QDialog& dialog) {
        auto& password_dialog = dynamic_cast<ui::PasswordDialog&>(dialog);
        type_text(password_dialog.password_edit(), password);
        if (password_dialog.confirm_edit() != nullptr)
            type_text(password_dialog.confirm_edit(), confirmation.value_or(password));
        press_ok(dialog);
    };
}

inline ScriptedDialogs::Step enter_password_change(const QString& current,
                                                   const QString& new_password) {
    return [=](QDialog& dialog) {
        auto& change = dynamic_cast<ui::ChangePasswordDialog&>(dialog);
        type_text(change.current_password_edit(), current);
        type_text(change.new_password_edit(), new_password);
        type_text(change.confirm_password_edit(), new_password);
        press_ok(dialog);
    };
}

// Replaces the proposed name, sets the rename box as asked and presses OK.
inline ScriptedDialogs::Step enter_database_name(const QString& name, bool rename_file) {
    return [=](QDialog& dialog) {
        auto& naming = dynamic_cast<ui::DatabaseNameDialog&>(dialog);
        naming.name_edit()->selectAll();
        type_text(naming.name_edit(), name);
        if (naming.rename_file_check()->isChecked() != rename_file)
            QTest::mouseClick(naming.rename_file_check(), Qt::LeftButton, {},
                              QPoint(4, naming.rename_file_check()->height() / 2));
        click(dialog, QDialogButtonBox::Save);
    };
}

}  // namespace vaspen::test
