package zarn.daemon;

import java.io.BufferedInputStream;
import java.io.DataInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.net.Socket;
import java.net.SocketTimeoutException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.List;
import java.util.Optional;
import java.util.OptionalInt;
import zarn.engine.ClientInit;
import zarn.engine.FramedOutput;
import zarn.engine.PeerSockets;
import zarn.engine.StreamsRunContext;
import zarn.engine.Tasks;

/**
 * One client run on one connection: the initialisation message, then the client's standard input as raw bytes;
 * the answer is the framed console output, ending with the end frame.
 */
final class ClientRun implements Runnable {
  /** How long to wait for the client to close its side once it has the end frame. */
  private static final int LINGER_MILLIS = 2000;

  private final Socket socket;
  private final Path folder;
  private final String mode;
  private final boolean fileLocks;
  private final int servedUid;
  private final Activity activity;
  private final int number;
  private boolean stopRequested;

  ClientRun(Socket socket, Path folder, String mode, boolean fileLocks, int servedUid, Activity activity, int number) {
    this.socket = socket;
    this.folder = folder;
    this.mode = mode;
    this.fileLocks = fileLocks;
    this.servedUid = servedUid;
    this.activity = activity;
    this.number = number;
  }

  @Override
  public void run() {
    boolean served = false;
    try (socket) {
      served = isOfServedUser();
      if (served) serve();
    } catch (IOException e) {
      Log.line("run " + number + ": connection lost: " + e);
    } finally {
      activity.runEnded(served);
    }
  }

  /**
   * Whether the socket at the other end belongs to the user this daemon serves. Anyone on the machine can connect to
   * a loopback port; only the daemon's own user may run tasks in it and read what it answers. Looked up once, before
   * a byte of the connection is read.
   */
  private boolean isOfServedUser() throws IOException {
    OptionalInt owner = PeerSockets.ownerOfPeer(socket);
    if (owner.isPresent() && owner.getAsInt() == servedUid) return true;
    Log.line("run " + number + ": dropped a connection to port " + socket.getLocalPort() + " from "
        + socket.getInetAddress().getHostAddress() + ":" + socket.getPort() + ": "
        + (owner.isPresent()
            ? "its socket belongs to user " + owner.getAsInt() + ", not to user " + servedUid
            : "no process holds the socket at its other end"));
    return false;
  }

  private void serve() throws IOException {
    socket.setTcpNoDelay(true);
    InputStream in = new BufferedInputStream(socket.getInputStream());
    ClientInit init = ClientInit.read(new DataInputStream(in));
    Log.line("run " + number + ": " + init.args());
    FramedOutput framed = new FramedOutput(socket.getOutputStream());
    Context context = new Context(init, in, framed);
    int code;
    try {
      code = Tasks.run(context);
    } catch (RuntimeException e) {
      PrintStream err = new PrintStream(framed.err(), true, StandardCharsets.UTF_8);
      e.printStackTrace(err);
      err.flush();
      code = 1;
    }
    if (stopRequested) awaitStoppedServing();
    framed.end(code);
    Log.line("run " + number + ": exit code " + code);
    closeGracefully(in);
  }

  /** A run that asked to stop is answered once the daemon has withdrawn: the next run starts a new daemon. */
  private void awaitStoppedServing() {
    try {
      if (!activity.awaitStoppedServing(DaemonServer.STOP_ANSWER_WAIT_MILLIS)) {
        Log.line("run " + number + ": the daemon has not stopped serving in time; answering anyway");
      }
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
    }
  }

  /**
   * Closing a socket with unread input makes the system reset the connection, which can destroy the end frame
   * before the client has read it. So: end our direction, read the client's left-over input until it closes its
   * side, then close.
   */
  private void closeGracefully(InputStream in) throws IOException {
    socket.shutdownOutput();
    socket.setSoTimeout(LINGER_MILLIS);
    byte[] discard = new byte[8192];
    try {
      while (in.read(discard) >= 0) {
        // the client's input after the run is not for us
      }
    } catch (SocketTimeoutException e) {
      // the client keeps its side open; the end frame is out, so close anyway
    }
  }

  private final class Context extends StreamsRunContext {
    private final ClientInit init;
    private final FramedOutput framed;

    Context(ClientInit init, InputStream in, FramedOutput framed) {
      super(framed.out(), framed.err(), in, init.args());
      this.init = init;
      this.framed = framed;
    }

    @Override
    public Optional<String> env(String name) {
      return Optional.ofNullable(init.env().get(name));
    }

    @Override
    public Optional<String> property(String name) {
      return Optional.ofNullable(init.userSpecifiedProperties().get(name));
    }

    @Override
    public Path runFolder() {
      return folder;
    }

    @Override
    public List<String> info() {
      return List.of(
          "main: ZarnDaemonMain",
          "mode: " + mode,
          "file-locks: " + fileLocks,
          "run-folder: " + folder,
          "interactive: " + init.interactive(),
          "client-version: " + init.clientVersion(),
          "client-java-home: " + init.clientJavaHome());
    }

    @Override
    public void heartbeat() throws IOException {
      framed.heartbeat();
    }

    @Override
    public void requestStop() {
      stopRequested = true;
      activity.requestStop();
    }
  }
}
