package zarn.daemon;

/**
 * A one-shot engine with the launcher's own standard streams. Arguments: the run folder, the mode word, the
 * file-locks word, then the run's arguments (the zarn-opts words and the command line).
 */
public final class ZarnNoDaemonMain {
  private ZarnNoDaemonMain() {}

  public static void main(String[] args) {
    ForegroundRun.main("ZarnNoDaemonMain", args);
  }
}
