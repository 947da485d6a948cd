package zarn.engine;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.OptionalInt;

/**
 * The task words of the stand-in engine. A run's arguments are launcher options, then task words, each followed by
 * its own fixed number of arguments; the tasks run in order. All words are checked before the first one runs, so an
 * unknown word or a missing argument fails the run (exit code 1) without doing anything else. The words are listed
 * in the engine's README.
 */
public final class Tasks {
  /** The repeating content of the "bytes" tasks: 64 printable bytes ending in a line feed. */
  public static final byte[] PATTERN =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_\n".getBytes(StandardCharsets.US_ASCII);

  /** Where "fail-101" counts its answers, in the run folder. */
  static final String FAIL_101_COUNT_FILE = "fail-101-count";

  private static final Object FAIL_101_COUNT_LOCK = new Object();

  private Tasks() {}

  /** One task with its arguments bound. Empty result: go on with the next task; a code: the run ends with it. */
  @FunctionalInterface
  private interface Task {
    OptionalInt run(RunContext ctx) throws IOException, TaskFailure;
  }

  /** A mistake in the task words: reported before any task runs. */
  static final class UsageError extends Exception {
    private static final long serialVersionUID = 1L;

    UsageError(String message) {
      super(message);
    }
  }

  /** A task that cannot do its work (not a failure of the client's streams). */
  static final class TaskFailure extends Exception {
    private static final long serialVersionUID = 1L;

    TaskFailure(String message, Throwable cause) {
      super(message, cause);
    }
  }

  /**
   * Runs the task words of the run's arguments and gives the exit code. Failures to write to the client's streams
   * propagate; every other failure is reported on the run's standard error and gives exit code 1.
   */
  public static int run(RunContext ctx) throws IOException {
    List<String> args = ctx.args();
    List<Task> tasks;
    try {
      tasks = parse(args.subList(LauncherOptions.firstTaskWord(args), args.size()));
    } catch (UsageError e) {
      return fail(ctx, e.getMessage());
    }
    for (Task task : tasks) {
      OptionalInt code;
      try {
        code = task.run(ctx);
      } catch (TaskFailure e) {
        ctx.out().flush();
        return fail(ctx, e.getMessage() + (e.getCause() == null ? "" : ": " + e.getCause()));
      }
      ctx.out().flush();
      ctx.err().flush();
      if (code.isPresent()) return code.getAsInt();
    }
    return 0;
  }

  private static int fail(RunContext ctx, String message) throws IOException {
    ctx.err().write((message + "\n").getBytes(StandardCharsets.UTF_8));
    ctx.err().flush();
    return 1;
  }

  private static List<Task> parse(List<String> words) throws UsageError {
    List<Task> tasks = new ArrayList<>();
    int i = 0;
    while (i < words.size()) {
      String word = words.get(i++);
      int arity = arity(word);
      if (i + arity > words.size()) throw new UsageError("Task " + word + " needs an argument");
      tasks.add(bind(word, arity == 1 ? words.get(i) : null));
      i += arity;
    }
    return tasks;
  }

  private static int arity(String word) throws UsageError {
    return switch (word) {
      case "args", "jvm-args", "class-path", "cwd", "terminfo", "info", "pid", "stop" -> 0;
      case "print", "print-err", "write", "exit", "copy-lines", "copy-bytes", "env", "prop", "sysprop", "bytes",
          "bytes-err", "heartbeat", "sleep", "fail-101" -> 1;
      default -> throw new UsageError("Unknown task: " + word);
    };
  }

  private static Task bind(String word, String arg) throws UsageError {
    return switch (word) {
      case "print" -> ctx -> text(ctx.out(), arg + "\n");
      case "print-err" -> ctx -> text(ctx.err(), arg + "\n");
      case "write" -> ctx -> text(ctx.out(), arg);
      case "exit" -> {
        int code = (int) number(word, arg, 255);
        yield ctx -> OptionalInt.of(code);
      }
      case "copy-lines" -> {
        long lines = number(word, arg, Long.MAX_VALUE);
        yield ctx -> copyLines(ctx.in(), ctx.out(), lines);
      }
      case "copy-bytes" -> {
        long bytes = number(word, arg, Long.MAX_VALUE);
        yield ctx -> copyBytes(ctx.in(), ctx.out(), bytes);
      }
      case "env" -> ctx -> text(ctx.out(), ctx.env(arg).orElse("<unset>") + "\n");
      case "prop" -> ctx -> text(ctx.out(), ctx.property(arg).orElse("<unset>") + "\n");
      case "sysprop" -> ctx -> text(ctx.out(), System.getProperty(arg, "<unset>") + "\n");
      case "args" -> ctx -> lines(ctx.out(), ctx.args());
      case "jvm-args" -> ctx -> lines(ctx.out(), ManagementFactory.getRuntimeMXBean().getInputArguments());
      case "class-path" -> ctx -> lines(ctx.out(), List.of(System.getProperty("java.class.path").split(File.pathSeparator)));
      case "cwd" -> ctx -> text(ctx.out(), Path.of("").toAbsolutePath() + "\n");
      case "terminfo" -> Tasks::terminfo;
      case "info" -> ctx -> lines(ctx.out(), ctx.info());
      case "pid" -> ctx -> text(ctx.out(), ProcessHandle.current().pid() + "\n");
      case "bytes" -> {
        long count = number(word, arg, Long.MAX_VALUE);
        yield ctx -> pattern(ctx.out(), count);
      }
      case "bytes-err" -> {
        long count = number(word, arg, Long.MAX_VALUE);
        yield ctx -> pattern(ctx.err(), count);
      }
      case "heartbeat" -> {
        long count = number(word, arg, Long.MAX_VALUE);
        yield ctx -> {
          for (long i = 0; i < count; i++) ctx.heartbeat();
          return OptionalInt.empty();
        };
      }
      case "sleep" -> {
        long millis = number(word, arg, Long.MAX_VALUE);
        yield ctx -> sleep(millis);
      }
      case "fail-101" -> {
        long times = number(word, arg, Long.MAX_VALUE);
        yield ctx -> fail101(ctx.runFolder(), times);
      }
      case "stop" -> ctx -> {
        ctx.requestStop();
        return OptionalInt.empty();
      };
      default -> throw new UsageError("Unknown task: " + word);
    };
  }

  private static long number(String word, String arg, long max) throws UsageError {
    try {
      long value = Long.parseLong(arg);
      if (value >= 0 && value <= max) return value;
    } catch (NumberFormatException e) {
      // reported below
    }
    throw new UsageError("Task " + word + " needs a number from 0 to " + max + ", not '" + arg + "'");
  }

  private static OptionalInt text(OutputStream out, String text) throws IOException {
    out.write(text.getBytes(StandardCharsets.UTF_8));
    return OptionalInt.empty();
  }

  private static OptionalInt lines(OutputStream out, List<String> lines) throws IOException {
    StringBuilder text = new StringBuilder();
    for (String line : lines) text.append(line).append('\n');
    return text(out, text.toString());
  }

  private static OptionalInt copyLines(InputStream in, OutputStream out, long lines) throws IOException, TaskFailure {
    long copied = 0;
    while (copied < lines) {
      int b = readClientInput(in);
      if (b < 0) break;
      out.write(b);
      if (b == '\n') {
        copied++;
        out.flush(); // each line shows at once, as in a terminal
      }
    }
    return OptionalInt.empty();
  }

  private static OptionalInt copyBytes(InputStream in, OutputStream out, long count) throws IOException, TaskFailure {
    byte[] buffer = new byte[8192];
    long left = count;
    while (left > 0) {
      int n;
      try {
        n = in.read(buffer, 0, (int) Math.min(buffer.length, left));
      } catch (IOException e) {
        throw new TaskFailure("Cannot read standard input", e);
      }
      if (n < 0) break;
      out.write(buffer, 0, n);
      out.flush();
      left -= n;
    }
    return OptionalInt.empty();
  }

  private static int readClientInput(InputStream in) throws TaskFailure {
    try {
      return in.read();
    } catch (IOException e) {
      throw new TaskFailure("Cannot read standard input", e);
    }
  }

  private static OptionalInt pattern(OutputStream out, long count) throws IOException {
    byte[] chunk = new byte[PATTERN.length * 1024];
    for (int i = 0; i < chunk.length; i += PATTERN.length) System.arraycopy(PATTERN, 0, chunk, i, PATTERN.length);
    long left = count;
    while (left > 0) {
      int n = (int) Math.min(chunk.length, left);
      out.write(chunk, 0, n);
      left -= n;
    }
    return OptionalInt.empty();
  }

  private static OptionalInt sleep(long millis) throws TaskFailure {
    try {
      Thread.sleep(millis);
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
      throw new TaskFailure("Interrupted", e);
    }
    return OptionalInt.empty();
  }

  private static OptionalInt terminfo(RunContext ctx) throws IOException, TaskFailure {
    Path file = ctx.runFolder().resolve("terminfo");
    String content;
    try {
      content = Files.readString(file, StandardCharsets.UTF_8);
    } catch (NoSuchFileException e) {
      content = "<missing>";
    } catch (IOException e) {
      throw new TaskFailure("Cannot read " + file, e);
    }
    return text(ctx.out(), content + "\n");
  }

  /** Answers 101 (the launcher's "run again") the given number of times in a row, then goes on and starts over. */
  private static OptionalInt fail101(Path runFolder, long times) throws TaskFailure {
    Path countFile = runFolder.resolve(FAIL_101_COUNT_FILE);
    synchronized (FAIL_101_COUNT_LOCK) {
      try {
        long answered = Files.exists(countFile) ? Long.parseLong(Files.readString(countFile).trim()) : 0;
        if (answered < times) {
          AtomicFiles.write(countFile, Long.toString(answered + 1));
          return OptionalInt.of(101);
        }
        Files.deleteIfExists(countFile);
        return OptionalInt.empty();
      } catch (IOException | NumberFormatException e) {
        throw new TaskFailure("Cannot keep the count of fail-101 in " + countFile, e);
      }
    }
  }
}
