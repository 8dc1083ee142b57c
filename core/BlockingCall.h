#pragma once

#include <QMetaObject>
#include <QObject>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

// Thrown in a worker whose hand-over was dropped because the run stopped.
class HandOverDropped : public std::runtime_error
{
public:
    HandOverDropped() : std::runtime_error("hand-over dropped") {}
};

// Runs fn on owner's thread and waits for it; an exception thrown there is thrown again here.
// Never call it from owner's own thread, and never let owner's thread wait for the caller.
template <class Fn>
auto callOnOwnerThread(QObject *owner, Fn &&fn) -> std::invoke_result_t<Fn>
{
    using Result = std::invoke_result_t<Fn>;
    std::exception_ptr error;
    bool ran = false;
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(
            owner,
            [&] {
                ran = true;
                try {
                    fn();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error)
            std::rethrow_exception(error);
        if (!ran)
            throw HandOverDropped();
    } else {
        std::optional<Result> result;
        QMetaObject::invokeMethod(
            owner,
            [&] {
                ran = true;
                try {
                    result = fn();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error)
            std::rethrow_exception(error);
        if (!ran)
            throw HandOverDropped();
        return std::move(*result);
    }
}
