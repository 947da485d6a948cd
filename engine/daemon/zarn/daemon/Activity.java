package zarn.daemon;

/**
 * The client runs in progress, and whether the daemon may stop: idle long enough, or asked to by a run; then
 * whether it has stopped serving (given up its lock and its port), which the run that asked waits for.
 */
final class Activity {
  private int active;
  private long idleSinceNanos = System.nanoTime();
  private boolean stopRequested;
  private boolean stoppedServing;

  synchronized void runStarted() {
    active++;
  }

  /** A connection that was dropped unserved does not count as use: it keeps no idle daemon alive. */
  synchronized void runEnded(boolean served) {
    active--;
    if (served) idleSinceNanos = System.nanoTime();
    notifyAll();
  }

  synchronized void requestStop() {
    stopRequested = true;
  }

  /** A stop request ends the serving at once (runs under way go on); the idle time only counts without runs. */
  synchronized boolean timeToStop(long idleTimeoutMillis) {
    if (stopRequested) return true;
    if (active > 0) return false;
    return (System.nanoTime() - idleSinceNanos) / 1_000_000 >= idleTimeoutMillis;
  }

  synchronized void stoppedServing() {
    stoppedServing = true;
    notifyAll();
  }

  /** Waits until the daemon has stopped serving, at most the given time; false if it has not by then. */
  synchronized boolean awaitStoppedServing(long millis) throws InterruptedException {
    long end = System.nanoTime() + millis * 1_000_000;
    while (!stoppedServing) {
      long left = (end - System.nanoTime()) / 1_000_000;
      if (left <= 0) return false;
      wait(left);
    }
    return true;
  }

  synchronized void awaitNoRuns() throws InterruptedException {
    while (active > 0) wait();
  }
}
