#pragma once

#include <QMetaObject>
#include <QObject>
#include <atomic>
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
template <class Fn> auto callOnOwnerThread(QObject *owner, Fn &&fn) -> std::invoke_result_t<Fn>
{
    using Result = std::invoke_result_t<Fn>;
    struct Call
    {
        std::promise<Result> answer;
        // Qt's queue of posted calls is invisible to thread checkers; this release/acquire
        // pair shows them that everything done before the call is seen by the owner.
        std::atomic<bool> posted{false};
    };
    auto call = std::make_shared<Call>();
    std::future<Result> answer = call->answer.get_future();
    call->posted.store(true, std::memory_order_release);
    QMetaObject::invokeMethod(
        owner,
        [call, fn = std::forward<Fn>(fn)]() mutable {
            call->posted.load(std::memory_order_acquire);
            try {
                if constexpr (std::is_void_v<Result>) {
                    fn();
                    call->answer.set_value();
                } else {
                    call->answer.set_value(fn());
                }
            } catch (...) {
                call->answer.set_exception(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    try {
        return answer.get();
    } catch (const std::future_error &) {
        throw HandOverDropped(); // the call was dropped unanswered
    }
}
