// A periodic timer of the process's default timer queue whose expiry calls a member routine
// of a bound object on the queue's thread. Start and Stop belong to one thread (the window's).
#pragma once

#include <windows.h>

namespace QUELLAN_UTIL {

class QueueTimer {
public:
    QueueTimer() = default;
    virtual ~QueueTimer() { Stop(); }
    QueueTimer(const QueueTimer&) = delete;
    QueueTimer& operator=(const QueueTimer&) = delete;

    // False when running already or when the system refuses the timer.
    bool Start(DWORD dueMs, DWORD periodMs);
    // Deletes the timer and waits for an expiry that is running.
    void Stop();
    bool IsRunning() const { return timer_ != nullptr; }

protected:
    virtual void OnExpiry() {}

private:
    static VOID CALLBACK Expired(PVOID self, BOOLEAN);
    HANDLE timer_ = nullptr;
};

template <typename T>
class TQueueTimer : public QueueTimer {
public:
    using Routine = void (T::*)();
    TQueueTimer(T* object, Routine routine) : object_(object), routine_(routine) {}
    ~TQueueTimer() override { Stop(); }  // before the bound object can go

protected:
    void OnExpiry() override {
        if (object_ && routine_) (object_->*routine_)();
    }

private:
    T* object_;
    Routine routine_;
};

}  // namespace QUELLAN_UTIL
