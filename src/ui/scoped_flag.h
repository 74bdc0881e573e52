#pragma once

// A flag set for the length of a scope, such as the guard that keeps a
// combo box's change handlers quiet while the program refills it.

namespace vaspen::ui {

// Sets `flag` for its lifetime, then gives it `value_after` (by default the
// value it had), also when the scope is left by an exception.
class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : ScopedFlag(flag, flag) {}
    ScopedFlag(bool& flag, bool value_after) : flag_(flag), value_after_(value_after) {
        flag_ = true;
    }
    ~ScopedFlag() { flag_ = value_after_; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
    bool value_after_;
};

}  // namespace vaspen::ui
