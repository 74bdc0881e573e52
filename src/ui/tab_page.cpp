#include "ui/tab_page.h"

#include <QScrollArea>

#include "ui/wheel_passes_on.h"

namespace vaspen::ui {

std::unique_ptr<QScrollArea> scrolling_page(std::unique_ptr<QWidget> content) {
    auto page = std::make_unique<QScrollArea>();
    page->setFrameShape(QFrame::NoFrame);
    page->setWidgetResizable(true);
    // The tab's own background shows through, as it did without the page.
    page->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    pass_wheel_on_unfocused_fields(*content);
    page->setWidget(content.release());
    return page;
}

}  // namespace vaspen::ui
