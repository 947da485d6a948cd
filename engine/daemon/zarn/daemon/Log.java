package zarn.daemon;

import java.time.Instant;
import java.time.temporal.ChronoUnit;

/** Log lines of the daemon; its standard output goes to the daemon folder's "stdout" file. */
final class Log {
  private Log() {}

  static synchronized void line(String message) {
    System.out.println(Instant.now().truncatedTo(ChronoUnit.MILLIS) + " " + message);
    System.out.flush();
  }
}
