#pragma once

extern "C"
{
void __rtsan_init();
void __rtsan_realtime_enter();
void __rtsan_realtime_exit();
}

/** Marks the code it encloses as running on the audio thread: any allocation, free,
    lock, sleep or blocking system call in it ends the process with a stack trace. */
class RealtimeScope
{
public:
    RealtimeScope()  { __rtsan_realtime_enter(); }
    ~RealtimeScope() { __rtsan_realtime_exit(); }

    RealtimeScope (const RealtimeScope&) = delete;
    RealtimeScope& operator= (const RealtimeScope&) = delete;
};
