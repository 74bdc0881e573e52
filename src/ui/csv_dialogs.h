#pragma once

// The dialogs and boxes of a record tab's CSV export and import.

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <filesystem>
#include <optional>

#include "ui/prompts.h"

class QWidget;

namespace vaspen::ui {

// The file filter of the export and import dialogs.
inline const QString CSV_FILE_FILTER = QStringLiteral("CSV Files (*.csv);;All Files (*)");

// The file an export writes: the save dialog titled `caption`, opened on the
// proposed name (`filename_prefix` and `now`, in the home folder), then the
// suffix rules of csv::export_target. The dialog asked about replacing the
// name as typed only, so when the suffix rules lead to an existing file the
// "Replace Export File" question asks again. Nothing when the user cancels
// the dialog or answers that question other than Yes; InvalidValueError
// when a leading "~" cannot be expanded.
std::optional<std::filesystem::path> choose_export_file(Prompts& prompts, QWidget* parent,
                                                        const QString& caption,
                                                        const QString& filename_prefix,
                                                        const QDateTime& now);

// "Exported N rows to <path>.", the path in the platform's native form.
text::NamedText exported_message(std::size_t count, const std::filesystem::path& path);

// A path in the platform's native form, each of its parts a name.
text::NamedText native_path_text(const std::filesystem::path& path);

// The open dialog of an import, titled `caption`, in the home folder; the
// chosen name, or the empty text when the user cancelled.
QString ask_import_file(Prompts& prompts, QWidget* parent, const QString& caption);

// The texts of one tab's import confirmation.
struct ImportQuestion {
    QString title;
    QString text;
    QString informative_text;
    std::size_t duplicate_count = 0;
};

// The import confirmation: a warning box with Cancel as its escape button
// and, when there are duplicates, "Import and Skip Duplicates" (the default)
// and "Import All Rows", otherwise "Import Data" (the default). True: import
// without the duplicates; false: import every row; nothing: do not import.
std::optional<bool> confirm_import(Prompts& prompts, QWidget* parent,
                                   const ImportQuestion& question);

}  // namespace vaspen::ui
