package zarn.daemon;

/** The long-lived engine of one output folder. Arguments: the daemon folder, the mode word, the file-locks word. */
public final class ZarnDaemonMain {
  private ZarnDaemonMain() {}

  public static void main(String[] args) {
    DaemonServer.main(args);
  }
}
