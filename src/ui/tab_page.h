#pragma once

// A tab's page: its content keeps its least size and scrolls inside the
// window when the window is smaller, as on a laptop screen at 150 per cent,
// instead of pushing the window past the screen or being squeezed.

#include <QWidget>
#include <memory>

class QScrollArea;

namespace vaspen::ui {

// The page that holds `content`, which it owns; at any larger size the
// content takes the page's whole size, as it would without the page. The
// wheel over a field of the content without the keyboard focus scrolls the
// page and leaves the field as it is.
std::unique_ptr<QScrollArea> scrolling_page(std::unique_ptr<QWidget> content);

}  // namespace vaspen::ui
