#pragma once

#include <QMetaObject>
#include <QObject>
#include <future>
#include <memory>
#include <stdexcept>
#include <type_traits>

// Thrown in a worker whose hand-over was dropped because its receiver went away.
class HandOverDropped : public std::runtime_error
{
public:
    HandOverDropped() : std::runtime_error("hand-over dropped") {}
};

// Runs fn on owner's thread and waits for it; an exception thrown there is thrown again here.
// Never call it from owner's own thread, and never let owner's thread wait for the caller.
// The wait is a std::future rather than a blocking queued connection so that thread checkers
// see the hand-over.
template <class Fn>
auto callOnOwnerThread(QObject *owner, Fn &&fn) -> std::invoke_result_t<Fn>
{
    using Result = std::invoke_result_t<Fn>;
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> answer = promise->get_future();
    QMetaObject::invokeMethod(
        owner,
        [promise, fn = std::forward<Fn>(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    fn();
                    promise->set_value();
                } else {
                    promise->set_value(fn());
                }
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    try {
        return answer.get();
    } catch (const std::future_error &) {
        throw HandOverDropped(); // the call was dropped unanswered
    }
}
