#include "main.h"

#include <QApplication>

namespace vaspen {

int run(int argc, char** argv) {
    QApplication app(argc, argv);
    return 0;
}

}  // namespace vaspen
