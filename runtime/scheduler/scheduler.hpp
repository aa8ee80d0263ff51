// Queued work for orn::service_queues and quit tasks for shutdown.
#pragma once

namespace orn::rt {
long scheduler_service(long max_runs);
// Runs the quit tasks in the order they were installed, then forgets them.
void scheduler_run_quit_tasks();
// Drops every pending run and frees every queue element still allocated.
void scheduler_reset();
} // namespace orn::rt
