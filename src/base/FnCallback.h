// FnCallback: a function pointer with user data, the unit of work of threads
// and UI tasks and the hook of toolkit events. A plain value: copying it
// copies the two fields; it owns nothing.
//   FnCallback<void()>           runs fn(userData)
//   FnCallback<bool(Event*)>     runs fn(userData, ev), or fn(ev) for a
//                                plain function made by MkFnCallback(fn)
#pragma once

#include <type_traits>

#include "base/BaseUtil.h"

// the userData of a plain function, which takes no user data
constexpr uintptr_t kFnCallbackNoUserData = (uintptr_t)-1;

template <typename Sig>
struct FnCallback;

template <typename R, typename... Args>
struct FnCallback<R(Args...)> {
    using PlainFn = R (*)(Args...);
    using WithDataFn = R (*)(void*, Args...);

    void* fn = nullptr; // a PlainFn or WithDataFn, as userData tells
    uintptr_t userData = 0;

    bool IsEmpty() const {
        return fn == nullptr;
    }

    // a default result (0, null) when the callback is empty
    R Call(Args... args) const {
        if (!fn) {
            if constexpr (std::is_void_v<R>) {
                return;
            } else {
                return R{};
            }
        }
        if (userData == kFnCallbackNoUserData) {
            return ((PlainFn)fn)(args...);
        }
        return ((WithDataFn)fn)((void*)userData, args...);
    }
};

// wraps a plain function that takes no user data
template <typename R, typename... Args>
FnCallback<R(Args...)> MkFnCallback(R (*fn)(Args...)) {
    FnCallback<R(Args...)> res;
    res.fn = (void*)fn;
    res.userData = kFnCallbackNoUserData;
    return res;
}

// fn receives data as its first argument
template <typename R, typename T, typename... Args>
FnCallback<R(Args...)> MkFnCallback(R (*fn)(T*, Args...), T* data) {
    FnCallback<R(Args...)> res;
    res.fn = (void*)fn;
    res.userData = (uintptr_t)data;
    return res;
}
