package zarn.engine;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * Start times of processes in milliseconds, computed from /proc the way the launcher computes them: boot time × 1000
 * + start ticks × 1000 / clock ticks per second (integer division). Both sides must produce the same number for a
 * process-id lock to be recognised, so the raw kernel values are used rather than Java's own process information.
 */
public final class ProcStartTime {
  /** The auxiliary-vector entry holding the clock tick rate (what sysconf(_SC_CLK_TCK) reports). */
  private static final long AT_CLKTCK = 17;

  /** The tick rate of every mainstream Linux architecture, used only if the auxiliary vector cannot be read. */
  private static final long DEFAULT_CLOCK_TICKS = 100;

  private ProcStartTime() {}

  /** The start time of the process, or -1 when it does not exist (any more) or has ended. */
  public static long of(long pid) throws IOException {
    Stat stat = Stat.read(pid);
    if (stat == null || stat.ended()) return -1;
    return toMillis(stat.startTicks);
  }

  public static long ofSelf() throws IOException {
    long millis = of(ProcessHandle.current().pid());
    if (millis < 0) throw new IOException("The start time of this process cannot be determined");
    return millis;
  }

  private static long toMillis(long startTicks) throws IOException {
    return bootTimeSeconds() * 1000 + startTicks * 1000 / Holder.CLOCK_TICKS;
  }

  private static long bootTimeSeconds() throws IOException {
    for (String line : Files.readAllLines(Path.of("/proc/stat"), StandardCharsets.ISO_8859_1)) {
      if (line.startsWith("btime ")) return Long.parseLong(line.substring(6).trim());
    }
    throw new IOException("/proc/stat: no btime line");
  }

  private static final class Holder {
    static final long CLOCK_TICKS = readClockTicks();
  }

  private static long readClockTicks() {
    try {
      byte[] auxv = Files.readAllBytes(Path.of("/proc/self/auxv"));
      boolean wide = !"32".equals(System.getProperty("sun.arch.data.model"));
      ByteBuffer entries = ByteBuffer.wrap(auxv).order(ByteOrder.nativeOrder());
      int entrySize = wide ? 16 : 8;
      while (entries.remaining() >= entrySize) {
        long type = wide ? entries.getLong() : Integer.toUnsignedLong(entries.getInt());
        long value = wide ? entries.getLong() : Integer.toUnsignedLong(entries.getInt());
        if (type == AT_CLKTCK && value > 0) return value;
        if (type == 0) break;
      }
    } catch (IOException | RuntimeException e) {
      // fall through to the default
    }
    return DEFAULT_CLOCK_TICKS;
  }

  /** The fields of /proc/<pid>/stat that matter here. */
  private record Stat(char state, long startTicks) {
    boolean ended() {
      return state == 'Z' || state == 'X';
    }

    static Stat read(long pid) throws IOException {
      if (pid < 1 || pid > Integer.MAX_VALUE) return null;
      String line;
      try {
        line = Files.readString(Path.of("/proc/" + pid + "/stat"), StandardCharsets.ISO_8859_1);
      } catch (java.nio.file.NoSuchFileException e) {
        return null;
      } catch (IOException e) {
        // A process that goes away between the open and the read gives ESRCH.
        if (Files.notExists(Path.of("/proc/" + pid))) return null;
        throw e;
      }
      // The command name (field 2) is in parentheses and may hold blanks and parentheses itself.
      int close = line.lastIndexOf(')');
      if (close < 0) throw new IOException("/proc/" + pid + "/stat: unreadable content");
      String[] fields = line.substring(close + 1).trim().split(" +");
      // fields[0] is field 3 (the state), so field 22 (the start time in ticks) is fields[19].
      if (fields.length < 20 || fields[0].length() != 1) {
        throw new IOException("/proc/" + pid + "/stat: unreadable content");
      }
      try {
        return new Stat(fields[0].charAt(0), Long.parseLong(fields[19]));
      } catch (NumberFormatException e) {
        throw new IOException("/proc/" + pid + "/stat: unreadable content", e);
      }
    }
  }
}
