// The executable's entry point: process start, the paths, then the start-up
// function. Anything that escapes ends the process with exit code 1; its text
// goes only to the standard error stream (the null device in the windowed
// Windows process).
#include <cstdio>
#include <exception>

#include "app_paths.h"
#include "main.h"
#include "platform/platform.h"
#include "ui/prompts.h"

int main(int argc, char** argv) {
    vaspen::platform::prepare_process();
    try {
        const vaspen::AppPaths paths = vaspen::load_app_paths();
        vaspen::ui::QtPrompts prompts;
        return vaspen::run(argc, argv, paths, prompts);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Vaspen: %s\n", error.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "Vaspen: unknown error\n");
        return 1;
    }
}
