package zarn.daemon;

/** The one-shot engine of BSP mode; the same arguments as {@link ZarnNoDaemonMain}. */
public final class ZarnBspMain {
  private ZarnBspMain() {}

  public static void main(String[] args) {
    ForegroundRun.main("ZarnBspMain", args);
  }
}
