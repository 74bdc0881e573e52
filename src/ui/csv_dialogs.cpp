/*
 * Runs the CSV export and import dialogs through Prompts. choose_export_file asks for a save name,
 * applies csv::export_target's suffix rules, and asks again only when those rules changed the name
 * to one that already exists. confirm_import builds a warning box whose buttons depend on whether
 * duplicates were found, and maps the chosen button's index to skip, keep all, or cancel.
 */
#include "ui/csv_dialogs.h"

#include <QDir>

#include "common/csv.h"
#include "common/path_text.h"
#include "platform/platform.h"

namespace vaspen::ui {

std::optional<std::filesystem::path> choose_export_file(Prompts& prompts, QWidget* parent,
                                                        const QString& caption,
                                                        const QString& filename_prefix,
                                                        const QDateTime& now) {
    const QString chosen = prompts.get_save_file_name(
        parent, caption, path_text(csv::proposed_export_path(filename_prefix, now)),
        CSV_FILE_FILTER);
    if (chosen.isEmpty()) return std::nullopt;
    csv::ExportTarget target = csv::export_target(chosen);
    std::error_code error;
    // The error_code overload keeps exists from throwing; a failed check returns false, so no
    // replace question is asked then.
    if (target.suffix_changed && std::filesystem::exists(target.path, error)) {
        const text::NamedText name = text::NamedText::name(path_text(target.path.filename()));
        const auto answer = prompts.question(parent, QStringLiteral("Replace Export File"),
                                             name + QStringLiteral(" already exists. Replace it?"),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return std::nullopt;
    }
    // The path is moved out of the local target, which is not used again.
    return std::move(target.path);
}

text::NamedText exported_message(std::size_t count, const std::filesystem::path& path) {
    return QStringLiteral("Exported %1 rows to ").arg(QString::number(count)) +
           native_path_text(path) + QStringLiteral(".");
}

text::NamedText native_path_text(const std::filesystem::path& path) {
    return text::NamedText::path(QDir::toNativeSeparators(path_text(path)));
}

QString ask_import_file(Prompts& prompts, QWidget* parent, const QString& caption) {
    const std::optional<std::filesystem::path> home = platform::home_folder();
    // Without a home folder the open dialog is given an empty directory text.
    return prompts.get_open_file_name(parent, caption, home ? path_text(*home) : QString(),
                                      CSV_FILE_FILTER);
}

std::optional<bool> confirm_import(Prompts& prompts, QWidget* parent,
                                   const ImportQuestion& question) {
    const bool duplicates = question.duplicate_count > 0;
    // Index 0 is Cancel, the escape button; index 1, the first button pushed below, is the
    // default.
    CustomBox box{.icon = QMessageBox::Warning,
                  .title = question.title,
                  .text = question.text,
                  .informative_text = question.informative_text,
                  .buttons = {BoxButton::standard_button(QMessageBox::Cancel)},
                  .default_button = 1,
                  .escape_button = 0};
    if (duplicates) {
        box.buttons.push_back(BoxButton::custom(QStringLiteral("Import and Skip Duplicates"),
                                                QMessageBox::AcceptRole));
        box.buttons.push_back(
            BoxButton::custom(QStringLiteral("Import All Rows"), QMessageBox::ActionRole));
    } else {
        box.buttons.push_back(
            BoxButton::custom(QStringLiteral("Import Data"), QMessageBox::AcceptRole));
    }
    // Button 1 is the accept button in both layouts and returns whether duplicates exist: skip
    // them when there are some, with nothing to skip otherwise. Button 2 exists only with
    // duplicates and imports every row. Cancel, Escape or any other index gives nothing.
    switch (prompts.custom(parent, box)) {
        case 1:
            return duplicates;
        case 2:
            return false;
        default:
            return std::nullopt;
    }
}

}  // namespace vaspen::ui
