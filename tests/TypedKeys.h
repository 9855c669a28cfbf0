// Keys typed as the keyboard delivers them, to whichever window has the
// focus: hardware input, shared by the window tests and the benchmarks that
// drive the real program.
#pragma once

#include <windows.h>

#include <vector>

// presses the keys in order and releases them in reverse
inline void Type(std::vector<WORD> down) {
    std::vector<INPUT> inputs;
    for (WORD vk : down) {
        INPUT in = {INPUT_KEYBOARD};
        in.ki.wVk = vk;
        inputs.push_back(in);
    }
    for (auto it = down.rbegin(); it != down.rend(); ++it) {
        INPUT in = {INPUT_KEYBOARD};
        in.ki.wVk = *it;
        in.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(in);
    }
    SendInput((UINT)inputs.size(), inputs.data(), sizeof(INPUT));
}

// presses and releases each key in turn, all given to the keyboard at once
inline void TypeEach(const std::vector<WORD>& vks) {
    std::vector<INPUT> inputs;
    for (WORD vk : vks) {
        INPUT in = {INPUT_KEYBOARD};
        in.ki.wVk = vk;
        inputs.push_back(in);
        in.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(in);
    }
    SendInput((UINT)inputs.size(), inputs.data(), sizeof(INPUT));
}
