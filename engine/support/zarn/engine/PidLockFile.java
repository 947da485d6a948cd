package zarn.engine;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/** Reading a process-id lock file: "pid:startMillis", held while that process lives and started at that time. */
final class PidLockFile {
  private PidLockFile() {}

  static boolean isValid(Path lockFile) {
    String content;
    try {
      content = Files.readString(lockFile, StandardCharsets.UTF_8);
    } catch (IOException e) {
      return false;
    }
    String[] parts = strip(content).split(":");
    if (parts.length < 2) return false;
    try {
      long pid = Long.parseLong(parts[0]);
      long startMillis = Long.parseLong(parts[1]);
      return ProcStartTime.of(pid) == startMillis;
    } catch (NumberFormatException | IOException e) {
      return false;
    }
  }

  /** Drops leading and trailing blanks and control characters. */
  private static String strip(String text) {
    int start = 0;
    int end = text.length();
    while (start < end && text.charAt(start) <= ' ') start++;
    while (end > start && text.charAt(end - 1) <= ' ') end--;
    return text.substring(start, end);
  }
}
