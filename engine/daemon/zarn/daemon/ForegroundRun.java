package zarn.daemon;

import java.io.BufferedInputStream;
import java.io.BufferedOutputStream;
import java.io.FileDescriptor;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.Optional;
import zarn.engine.StreamsRunContext;
import zarn.engine.Tasks;

/** A foreground engine: one run of task words over the process's own streams; its exit code is the process's. */
final class ForegroundRun extends StreamsRunContext {
  private final String mainName;
  private final Path runFolder;
  private final String mode;
  private final String fileLocks;

  private ForegroundRun(String mainName, Path runFolder, String mode, String fileLocks, List<String> args) {
    // The raw descriptors, buffered once, so that bulk output is fast and no byte is transcoded.
    super(new BufferedOutputStream(new FileOutputStream(FileDescriptor.out), 1 << 16),
        new BufferedOutputStream(new FileOutputStream(FileDescriptor.err), 1 << 13),
        new BufferedInputStream(new FileInputStream(FileDescriptor.in)), args);
    this.mainName = mainName;
    this.runFolder = runFolder;
    this.mode = mode;
    this.fileLocks = fileLocks;
  }

  static void main(String mainName, String[] args) {
    if (args.length < 3) {
      System.err.println("Usage: " + mainName + " <run folder> <mode> <use file locks: true|false> <argument>...");
      System.exit(1);
    }
    ForegroundRun run =
        new ForegroundRun(mainName, Path.of(args[0]), args[1], args[2], List.of(Arrays.copyOfRange(args, 3, args.length)));
    int code;
    try {
      code = Tasks.run(run);
      run.out().flush();
      run.err().flush();
    } catch (IOException e) {
      code = 1; // the console is gone; there is nobody to tell
    }
    System.exit(code);
  }

  @Override
  public Optional<String> env(String name) {
    return Optional.ofNullable(System.getenv(name));
  }

  @Override
  public Optional<String> property(String name) {
    // The launcher hands the user's properties to a foreground engine as -D options.
    return Optional.ofNullable(System.getProperty(name));
  }

  @Override
  public Path runFolder() {
    return runFolder;
  }

  @Override
  public List<String> info() {
    return List.of(
        "main: " + mainName,
        "mode: " + mode,
        "file-locks: " + fileLocks,
        "run-folder: " + runFolder,
        "interactive: " + (System.console() != null));
  }

  @Override
  public void heartbeat() {
    // the foreground engine writes the console directly, without frames
  }

  @Override
  public void requestStop() {
    // a foreground engine ends with its run
  }
}
