#pragma once

// The prompts of the widget benchmarks: a box or dialog in a benchmark is a
// failure, so each one names itself and aborts.

#include <cstdio>
#include <cstdlib>

#include "ui/prompts.h"

namespace vaspen::bench {

class NoPrompts : public ui::Prompts {
protected:
    QMessageBox::StandardButton message(MessageKind, QWidget*, const QString& title,
                                        const text::NamedText& text, QMessageBox::StandardButtons,
                                        QMessageBox::StandardButton) override {
        std::fprintf(stderr, "unexpected box %s: %s\n", qPrintable(title), qPrintable(text.text));
        std::abort();
    }
    int custom_box(QWidget*, const ui::CustomBox& box) override {
        std::fprintf(stderr, "unexpected box %s\n", qPrintable(box.title));
        std::abort();
    }
    QString file_name(FileKind, QWidget*, const QString& caption, const QString&,
                      const QString&) override {
        std::fprintf(stderr, "unexpected file dialog %s\n", qPrintable(caption));
        std::abort();
    }
};

}  // namespace vaspen::bench
