#include "ui/device_pixels.h"

#include <QWidget>
#include <cmath>

namespace vaspen::ui {
namespace {

// Enough to reach a step at any scale up to four.
constexpr int MOST_ADDED = 8;

}  // namespace

int whole_device_length(int length, qreal scale) {
    if (length <= 0 || scale <= 0 || scale == std::floor(scale)) return length;
    // One of Qt's pixels in device pixels, rounded half away from zero.
    const auto step = static_cast<int>(std::lround(scale));
    const auto base = static_cast<int>(std::lround(-scale));
    for (int candidate = length; candidate <= length + MOST_ADDED; ++candidate) {
        const int device = qRound(candidate * scale);
        if ((device - base) % step == 0 && qRound(device / scale) == candidate) return candidate;
    }
    return length;
}

QSize whole_device_size(const QWidget& window, QSize size) {
    const qreal scale = window.devicePixelRatio();
    return {whole_device_length(size.width(), scale), whole_device_length(size.height(), scale)};
}

}  // namespace vaspen::ui
