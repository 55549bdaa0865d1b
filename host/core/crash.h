#pragma once
// What a crash of the host was, where the host can tell. A fault of a cause the host knows is
// said in one line on standard error just before the process dies of it, and told to the crash
// listener (the validator's child passes it on to its parent):
//   tarvel-host: crashed: stack overflow on the game thread, in Tarvel's hook Function ...
// The causes it knows:
//   - a stack overflow on a game thread: a fault at the end of its stack. The handler runs on an
//     alternate signal stack of that thread's own (its stack has no room left for one).
//   - a use of a guard: memory the host keeps inaccessible so that a use of it is a fault of a
//     known cause (the settings screen puts one in place of Dear ImGui's current window between
//     frames: ui/panel_host.cpp).
// Any other crash goes on as it would have without the host. Either way the process ends by the
// same signal (or, on Windows, the same exception) as without the host, so whoever waits for it
// sees the same status. The sanitizer builds install nothing: their own handlers report these
// faults (a guard still turns a use of it into a fault there).
//
// The handler only does what a signal handler may: it formats into a buffer of its own and
// writes it with one system call. Thread contracts as tags (core/host.h).
#include <cstddef>

namespace tarvel::host::crash {

// Watches the calling thread's stack, from now until the process ends (the host calls it on its
// game thread when it is made; again on one thread does nothing).
// [any thread] the thread to watch
void watchGameThread();

// Inaccessible memory of at least `size` bytes whose use is a crash of `cause` (a text that
// lives as long as the process), kept until the process ends; nullptr when none could be made.
// [any thread]
void* makeGuard(std::size_t size, const char* cause);

// Told what a crash of a known cause was (the line without "tarvel-host: crashed: " and its
// line end: "stack overflow on the game thread, in Tarvel's hook Function ..."), on the crashing
// thread, inside the signal handler: it may only do what a signal handler may (write(2) a text
// it has ready). nullptr: none.
using Listener = void (*)(const char* what, std::size_t length);
// [any thread]
void setListener(Listener listener);

}  // namespace tarvel::host::crash
