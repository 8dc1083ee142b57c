#pragma once

// Lowers the calling thread's priority, once per thread: on a busy core the window's thread and
// the work for what is in view run first. Threads it starts afterwards inherit the priority.
void giveWayToWindow();
