package zarn.daemon;

/** The client runs in progress, and whether the daemon may stop: idle long enough, or asked to by a run. */
final class Activity {
  private int active;
  private long idleSinceNanos = System.nanoTime();
  private boolean stopRequested;

  synchronized void runStarted() {
    active++;
  }

  synchronized void runEnded() {
    active--;
    idleSinceNanos = System.nanoTime();
    notifyAll();
  }

  synchronized void requestStop() {
    stopRequested = true;
  }

  synchronized boolean timeToStop(long idleTimeoutMillis) {
    if (active > 0) return false;
    return stopRequested || (System.nanoTime() - idleSinceNanos) / 1_000_000 >= idleTimeoutMillis;
  }

  synchronized void awaitNoRuns() throws InterruptedException {
    while (active > 0) wait();
  }
}
