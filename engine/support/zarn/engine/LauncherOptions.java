package zarn.engine;

import java.util.List;
import java.util.Set;

/**
 * The launcher passes its own options through in front of the task words (for example "--no-daemon", "-i" or
 * "--use-file-locks"). The stand-in has no use for them and skips them.
 */
public final class LauncherOptions {
  /** The options that take the next token as their value, also under their field names where the launcher does. */
  private static final Set<String> WITH_VALUE =
      Set.of(
          "-j", "--jobs", "-D", "--define", "--import", "--meta-level", "--metaLevel", "-h", "--home", "--ticker",
          "--color", "--notify-watch", "--bsp-watch", "--bspWatch", "--enable-ticker", "--enableTicker");

  private LauncherOptions() {}

  /** The index of the first task word: after every leading option and option value, and after a "--". */
  public static int firstTaskWord(List<String> args) {
    int i = 0;
    while (i < args.size()) {
      String token = args.get(i);
      if (token.equals("--")) return i + 1;
      if (!token.startsWith("-") || token.equals("-")) return i;
      i += WITH_VALUE.contains(token) ? 2 : 1;
    }
    return args.size();
  }
}
