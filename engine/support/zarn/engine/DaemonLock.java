package zarn.engine;

import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.Optional;

/**
 * The lock a daemon holds for its whole life, in either flavour the launcher knows.
 *
 * <p>Process-id flavour: the lock file names its owner as "pid:startMillis" and counts as held while that process
 * lives. A stale file is replaced only while holding the take-over lock (an advisory lock on "<file>.takeover"),
 * which every taker holds from its validity check to its create-new write; so a fresh file that another taker just
 * created is never mistaken for the stale one, and a half-written file is never judged.
 *
 * <p>File flavour: an exclusive advisory lock over the whole file. Java's FileChannel locks are POSIX record locks on
 * Linux, the same locks the launcher takes, and the system drops them when the process ends.
 */
public interface DaemonLock {
  /** Gives the lock up. Safe to call more than once. */
  void release();

  /** Takes the lock if it is free; empty when another process holds it. */
  static Optional<DaemonLock> tryAcquire(Path lockFile, boolean fileLocks) throws IOException {
    return fileLocks ? tryFileLock(lockFile) : tryPidLock(lockFile);
  }

  private static Optional<DaemonLock> tryFileLock(Path lockFile) throws IOException {
    FileChannel channel =
        FileChannel.open(lockFile, StandardOpenOption.CREATE, StandardOpenOption.READ, StandardOpenOption.WRITE);
    FileLock lock;
    try {
      lock = channel.tryLock();
    } catch (IOException | RuntimeException e) {
      channel.close();
      throw e;
    }
    if (lock == null) {
      channel.close();
      return Optional.empty();
    }
    // Closing the channel releases the lock; the system drops it when the process ends anyway.
    return Optional.of(releasingOnce(channel::close));
  }

  private static Optional<DaemonLock> tryPidLock(Path lockFile) throws IOException {
    String content = ProcessHandle.current().pid() + ":" + ProcStartTime.ofSelf();
    if (PidLockFile.isValid(lockFile)) return Optional.empty();
    Path side = lockFile.resolveSibling(lockFile.getFileName() + ".takeover");
    // Closing the channel gives the take-over lock up.
    try (FileChannel takeover = FileChannel.open(side, StandardOpenOption.CREATE, StandardOpenOption.WRITE)) {
      takeover.lock();
      if (PidLockFile.isValid(lockFile)) return Optional.empty();
      try {
        Files.deleteIfExists(lockFile);
      } catch (IOException e) {
        // a file that cannot be deleted makes the create below fail
      }
      try {
        Files.write(lockFile, content.getBytes(StandardCharsets.UTF_8), StandardOpenOption.CREATE_NEW,
            StandardOpenOption.WRITE);
      } catch (FileAlreadyExistsException e) {
        return Optional.empty();
      }
    }
    // Nobody else replaces a valid lock file, so the file there is still ours; a leftover file would name an
    // ended process, so it is stale for everyone.
    return Optional.of(releasingOnce(() -> Files.deleteIfExists(lockFile)));
  }

  /** What releasing a lock does. */
  interface ReleaseAction {
    void run() throws IOException;
  }

  /** A lock whose release runs the action once; a failure of it is of no consequence to the daemon. */
  private static DaemonLock releasingOnce(ReleaseAction action) {
    return new DaemonLock() {
      private boolean released;

      @Override
      public synchronized void release() {
        if (released) return;
        released = true;
        try {
          action.run();
        } catch (IOException e) {
          // see the callers: the lock ends with the process in any case
        }
      }
    };
  }
}
