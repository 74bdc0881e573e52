// The executable's entry point: process start, the paths, then the start-up
// function. Anything that escapes ends the process with exit code 1; its text
// goes only to the standard error stream (the null device in the windowed
// Windows process).
#include "app_paths.h"
#include "main.h"
#include "platform/platform.h"
#include "ui/prompts.h"

int main(int argc, char** argv) {
    vaspen::platform::prepare_process();
    return vaspen::exit_code_of([&] {
        const vaspen::AppPaths paths = vaspen::load_app_paths();
        vaspen::ui::QtPrompts prompts;
        return vaspen::run(argc, argv, paths, prompts);
    });
}
