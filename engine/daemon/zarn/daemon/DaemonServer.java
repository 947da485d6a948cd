package zarn.daemon;

import java.io.IOException;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.net.SocketTimeoutException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Optional;
import java.util.concurrent.atomic.AtomicInteger;
import zarn.engine.AtomicFiles;
import zarn.engine.DaemonLock;
import zarn.engine.PeerSockets;

/**
 * The daemon: holds the daemon folder's daemonLock for its whole life, announces its process id and port in the
 * folder, and serves one client run per connection on the loopback address, several at once if they come, until it
 * has been idle for the server timeout or a run asked it to stop. Only connections of its own user are served.
 *
 * <p>When it stops serving, it withdraws: its processId and socketPort go, then daemonLock; so a launcher never
 * finds this daemon's files once it may start another daemon. It withdraws holding launcherLock, which launchers
 * hold from their look at daemonLock until their connection stands: no launcher is then between reading the port
 * and connecting, those that have connected are in the accept queue and are served, and every later one finds
 * daemonLock free and starts a new daemon. A run that asked to stop is answered only after that.
 */
final class DaemonServer {
  /** So that a forgotten daemon ends by itself. */
  static final long DEFAULT_IDLE_TIMEOUT_MILLIS = 30 * 60 * 1000L;

  /** How often the accept loop looks at the clock and at stop requests. */
  private static final int POLL_MILLIS = 50;

  /**
   * How long a stopping daemon waits for launcherLock. Launchers hold it only while they find the daemon and
   * connect (the launcher's budget is 10 s); one that holds it for longer is stuck, and the daemon withdraws
   * without it.
   */
  private static final long LAUNCHER_LOCK_WAIT_MILLIS = 15_000;

  /** How long the run that asked to stop waits for the daemon to withdraw (which waits for launcherLock). */
  static final long STOP_ANSWER_WAIT_MILLIS = LAUNCHER_LOCK_WAIT_MILLIS + 15_000;

  private final Path folder;
  private final String mode;
  private final boolean fileLocks;
  private final Activity activity = new Activity();
  private final AtomicInteger runNumber = new AtomicInteger();
  private final int servedUid;

  private DaemonServer(Path folder, String mode, boolean fileLocks, int servedUid) {
    this.folder = folder;
    this.mode = mode;
    this.fileLocks = fileLocks;
    this.servedUid = servedUid;
  }

  static void main(String[] args) {
    if (args.length != 3 || !(args[2].equals("true") || args[2].equals("false"))) {
      System.err.println("Usage: ZarnDaemonMain <daemon folder> <mode> <use file locks: true|false>");
      System.exit(1);
    }
    try {
      DaemonServer server =
          new DaemonServer(Path.of(args[0]).toAbsolutePath(), args[1], args[2].equals("true"), servedUid());
      server.run(idleTimeoutMillis());
    } catch (IOException | RuntimeException e) {
      Log.line("daemon failed: " + e);
      e.printStackTrace();
      System.exit(1);
    }
    System.exit(0);
  }

  /** The system property zarn.server_timeout (milliseconds), which the launcher sets from its environment. */
  private static long idleTimeoutMillis() {
    String value = System.getProperty("zarn.server_timeout");
    if (value == null) return DEFAULT_IDLE_TIMEOUT_MILLIS;
    try {
      long millis = Long.parseLong(value.trim());
      if (millis > 0) return millis;
    } catch (NumberFormatException e) {
      // reported below
    }
    Log.line("ignoring zarn.server_timeout=" + value + " (not a positive number of milliseconds)");
    return DEFAULT_IDLE_TIMEOUT_MILLIS;
  }

  /**
   * The user whose connections are served: this process's own, or the system property zarn.daemon.served_uid,
   * through which the tests see connections of "another" user refused without having one.
   */
  private static int servedUid() throws IOException {
    String value = System.getProperty("zarn.daemon.served_uid");
    return value == null ? PeerSockets.ownUid() : Integer.parseInt(value.trim());
  }

  private void run(long idleTimeoutMillis) throws IOException {
    long pid = ProcessHandle.current().pid();
    Log.line("daemon " + pid + " starting in " + folder + " (mode " + mode + ", file locks " + fileLocks
        + ", idle timeout " + idleTimeoutMillis + " ms)");
    Files.createDirectories(folder);
    Optional<DaemonLock> acquired = DaemonLock.tryAcquire(folder.resolve("daemonLock"), fileLocks);
    if (acquired.isEmpty()) {
      // Another daemon serves this folder; launchers find it through the lock.
      Log.line("daemonLock is held by another process; exiting");
      return;
    }
    Announcement announcement = new Announcement(folder, acquired.get());
    Runtime.getRuntime().addShutdownHook(new Thread(announcement::withdraw, "withdraw"));

    // The files of an earlier daemon must not be taken for ours.
    Files.deleteIfExists(folder.resolve("processId"));
    Files.deleteIfExists(folder.resolve("socketPort"));
    try (ServerSocket server = new ServerSocket()) {
      server.bind(new InetSocketAddress(InetAddress.getByAddress(new byte[] {127, 0, 0, 1}), 0), 50);
      server.setSoTimeout(POLL_MILLIS);
      announcement.publish(pid, server.getLocalPort());
      Log.line("listening on 127.0.0.1:" + server.getLocalPort());

      while (!activity.timeToStop(idleTimeoutMillis)) {
        if (!Files.isDirectory(folder)) {
          // The output folder was deleted: no launcher can find this daemon any more.
          Log.line("the daemon folder is gone");
          break;
        }
        announcement.republishIfGone();
        acceptOne(server);
      }
      Log.line("stopping");
      stopServing(server, announcement);
    }
    try {
      activity.awaitNoRuns();
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
    }
    Log.line("stopped");
  }

  /** Withdraws (see the class comment) and closes the port, serving the connections that are queued on it. */
  private void stopServing(ServerSocket server, Announcement announcement) throws IOException {
    Optional<DaemonLock> launchers = takeLauncherLock();
    try {
      announcement.withdraw();
      while (acceptOne(server)) {
        // drained one more
      }
      server.close();
    } finally {
      launchers.ifPresent(DaemonLock::release);
      activity.stoppedServing();
    }
    Log.line("stopped serving");
  }

  /** launcherLock of the folder, waiting a bounded time; empty when it cannot be had (also: the folder is gone). */
  private Optional<DaemonLock> takeLauncherLock() {
    long giveUp = System.nanoTime() + LAUNCHER_LOCK_WAIT_MILLIS * 1_000_000;
    while (true) {
      try {
        Optional<DaemonLock> lock = DaemonLock.tryAcquire(folder.resolve("launcherLock"), fileLocks);
        if (lock.isPresent()) return lock;
      } catch (IOException e) {
        Log.line("cannot take launcherLock (" + e + "); stopping without it");
        return Optional.empty();
      }
      if (System.nanoTime() - giveUp > 0) {
        Log.line("launcherLock is still held after " + LAUNCHER_LOCK_WAIT_MILLIS + " ms; stopping without it");
        return Optional.empty();
      }
      try {
        Thread.sleep(1);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
        return Optional.empty();
      }
    }
  }

  /** Accepts one connection and serves it on a thread of its own; false when none came within the poll time. */
  private boolean acceptOne(ServerSocket server) throws IOException {
    Socket socket;
    try {
      socket = server.accept();
    } catch (SocketTimeoutException e) {
      return false;
    }
    activity.runStarted();
    int number = runNumber.incrementAndGet();
    Thread thread = new Thread(new ClientRun(socket, folder, mode, fileLocks, servedUid, activity, number), "client-run-" + number);
    try {
      thread.start();
    } catch (RuntimeException | Error e) {
      activity.runEnded(false);
      socket.close();
      throw e;
    }
    return true;
  }

  /** The daemon's processId and socketPort and its daemonLock, given up together and once. */
  private static final class Announcement {
    private final Path folder;
    private final DaemonLock lock;
    private boolean withdrawn;
    private long pid;
    private int port;

    Announcement(Path folder, DaemonLock lock) {
      this.folder = folder;
      this.lock = lock;
    }

    /** Writes socketPort, then processId: a launcher that reads our process id finds our port, too. */
    synchronized void publish(long pid, int port) throws IOException {
      this.pid = pid;
      this.port = port;
      if (withdrawn) return;
      AtomicFiles.write(folder.resolve("socketPort"), Integer.toString(port));
      AtomicFiles.write(folder.resolve("processId"), Long.toString(pid));
    }

    /**
     * Writes the files again when one is gone while daemonLock is ours. A launcher deletes an ended daemon's
     * files when it finds daemonLock free, just before it starts a daemon; a daemon that a launcher which gave up
     * waiting left starting can take the lock and write its files in that very moment, and would otherwise stay
     * unreachable until it ends.
     */
    synchronized void republishIfGone() {
      if (withdrawn) return;
      if (Files.exists(folder.resolve("processId")) && Files.exists(folder.resolve("socketPort"))) return;
      Log.line("processId or socketPort is gone while daemonLock is held; writing them again");
      try {
        publish(pid, port);
      } catch (IOException e) {
        // the folder itself went: the serving loop sees it next and stops
        Log.line("cannot write them again: " + e);
      }
    }

    /** Deletes the files (they are this daemon's: it holds daemonLock), then gives the lock up. */
    synchronized void withdraw() {
      if (withdrawn) return;
      withdrawn = true;
      for (String name : new String[] {"processId", "socketPort"}) {
        try {
          Files.deleteIfExists(folder.resolve(name));
        } catch (IOException e) {
          // a launcher reads them only while daemonLock is held, and a new daemon replaces them
        }
      }
      lock.release();
    }
  }
}
