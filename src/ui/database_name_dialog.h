#pragma once

#include <QDialog>
#include <QString>
#include <exception>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace vaspen::ui {

class Prompts;

// The modal dialog that asks for the database's display name and whether its
// file is to be renamed to match, with a preview of the file name.
class DatabaseNameDialog : public QDialog {
    Q_OBJECT

public:
    // The most characters (UTF-16 units, as the line edit counts them) the name field takes.
    static constexpr int NAME_FIELD_MAX_LENGTH = 100;

    DatabaseNameDialog(Prompts& prompts, const QString& current_name,
                       const QString& current_filename, QWidget* parent = nullptr);

    // The name without white space at both ends.
    QString database_name() const;
    bool rename_file() const;

    QLineEdit* name_edit() const { return _name_edit; }
    QCheckBox* rename_file_check() const { return _rename_file_check; }
    QLabel* filename_preview() const { return _filename_preview; }

private slots:
    void _refresh_preview();
    void _validate_and_accept();

private:
    // The last resort of the two slots: no error leaves them.
    void _show_unexpected_error(const std::exception& error);

    Prompts& _prompts;
    QLineEdit* _name_edit;
    QCheckBox* _rename_file_check;
    QLabel* _filename_preview;
};

}  // namespace vaspen::ui
